#pragma once

#include "modalboxes.h"
#include "recording_directss.h"
#include "textfiles.h"

#include "classlib/application.h"
#include "lorvik/usapi.h"

#include <QByteArrayList>

#include <functional>
#include <memory>

// The reader started on a file with the given content, the way the program starts it, but
// in the test's process and with the recording speech component. Boxes it opens are
// answered and written down.
class ReaderFixture {
public:
    explicit ReaderFixture(const QByteArray& fileContent, const QByteArrayList& moreArguments = {},
                           std::function<void(RecordingDirectSS&)> prepareSpeech = {});
    // The reader started on a file the test wrote, to open the same file in two runs.
    struct ExistingFile {
        QString path;
    };
    explicit ReaderFixture(const ExistingFile& file);
    ~ReaderFixture();

    TForm1& form() const { return *form_; }
    RecordingDirectSS& speech() const { return *RecordingDirectSS::latest(); }
    QStringList spoken() const; // the texts handed to Speak, in order
    const QList<ModalBoxes::Box>& boxes() const { return boxes_.seen; }

    // Finishes the text being spoken and waits until the reader has had the event; false
    // when no text is with the component.
    bool finishText();
    // Loses the texts with the component, as a lost sound server does, and waits until the
    // reader has had the event; false when no text is with the component.
    bool loseTexts(const QString& description);

private:
    void start(const QString& path, const QByteArrayList& moreArguments,
               std::function<void(RecordingDirectSS&)> prepareSpeech);

    TextFiles files_;
    ModalBoxes boxes_;
    std::unique_ptr<classlib::Application> application_;
    TForm1* form_ = nullptr;
};
