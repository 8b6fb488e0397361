/*
 * Runs the reader's form inside the test process, with the recording component in place of real
 * speech. Both constructors go through start, which prepares the component, the application and
 * the form in that order. The two event helpers count what the recorder raised, so a call returns
 * true only after its own event has been delivered.
 */
#include "readerfixture.h"

#include <QFile>
#include <QTest>

ReaderFixture::ReaderFixture(const QByteArray& fileContent, const QByteArrayList& moreArguments,
                             std::function<void(RecordingDirectSS&)> prepareSpeech)
{
    start(files_.write(fileContent, QStringLiteral("texto.txt")), moreArguments,
          std::move(prepareSpeech));
}

ReaderFixture::ReaderFixture(const ExistingFile& file)
{
    start(file.path, {}, {});
}

void ReaderFixture::start(const QString& path, const QByteArrayList& moreArguments,
                          std::function<void(RecordingDirectSS&)> prepareSpeech)
{
    // Only windows created after the registration get the recorder, so this must come before
    // createForm.
    RecordingDirectSS::registerAsDirectSS(std::move(prepareSpeech));
    application_ = std::make_unique<classlib::Application>(
        QByteArrayList{"/usr/bin/lorvik", QFile::encodeName(path)} + moreArguments);
    form_ = application_->createForm<TForm1>();
}

ReaderFixture::~ReaderFixture() = default;

QStringList ReaderFixture::spoken() const
{
    QStringList texts;
    for (const QString& call : std::as_const(speech().calls)) {
        // The trailing space keeps "SpeakMessage ..." entries out.
        if (call.startsWith(QLatin1String("Speak ")))
            texts << call.mid(6);
    }
    return texts;
}

bool ReaderFixture::finishText()
{
    // The event is queued, so the count cannot move before qWaitFor runs the event loop.
    const int before = speech().textDataDoneRaised;
    return speech().finishText() &&
           QTest::qWaitFor([&] { return speech().textDataDoneRaised == before + 1; });
}

bool ReaderFixture::loseTexts(const QString& description)
{
    const int before = speech().eventsRaised;
    return speech().loseTexts(description) &&
           QTest::qWaitFor([&] { return speech().eventsRaised == before + 1; });
}
