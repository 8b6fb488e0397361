/*
 * Makes text files for the benchmarks and holds fixed sentences to speak. Generated content is
 * computed from the line number and length, with no random source, so a file can be kept and found
 * again by name. Both file makers take the same path: open a QSaveFile, write, then commit,
 * throwing std::runtime_error when a step fails. Nothing appears under the final name before the
 * commit, so a run that fails midway leaves no partial file to be reused.
 */
#include "texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <array>
#include <stdexcept>

namespace bench {

namespace {

constexpr std::array<const char*, 16> words{
    "casa",  "rio",   "sol",  "mar",   "livro", "pedra", "noite", "dia",
    "vento", "chuva", "ouro", "prata", "verde", "azul",  "tempo", "porta",
};
// A word list's words: 7 letters on average, so that a line and its end make about 8 bytes.
constexpr std::array<const char*, 16> listWords{
    "cachoeira", "pedra", "janela",    "caminho",   "livro", "montanha",   "noite", "biblioteca",
    "vento",     "chuva", "horizonte", "amanhecer", "verde", "passarinho", "tempo", "primavera",
};
// Line ends in turn: mostly LF, as texts written on Linux; CR LF and CR as older ones.
constexpr std::array<const char*, 5> lineEnds{"\n", "\n", "\r\n", "\n", "\r"};

quint64 pickFor(qint64 number)
{
    return quint64(number) * 2654435761u;
}

// Line `number` of a generated file of numbered lines: its number, then words picked from it,
// to textBytes bytes.
QByteArray numberedLine(qint64 number, qsizetype textBytes)
{
    QByteArray line = "Linha " + QByteArray::number(number) + ":";
    quint64 pick = pickFor(number);
    while (line.size() < textBytes) {
        line += ' ';
        line += words[pick % words.size()];
        pick = pick / words.size() + 7;
    }
    // The last word may be cut short; the text is plain ASCII, so no character is split.
    line.truncate(textBytes);
    return line;
}

QByteArray generatedLine(qint64 number, LineLength length)
{
    const QByteArray text = length == LineLength::Words
                                ? QByteArray(listWords[pickFor(number) % listWords.size()])
                                : numberedLine(number, qsizetype(length) - 1);
    return text + lineEnds[size_t(number) % lineEnds.size()];
}

// The name is the only key by which a kept file is found again. A change to the word lists, line
// ends or line format needs new names here, or files from earlier runs keep being used.
QString generatedFileName(qint64 lines, LineLength length)
{
    switch (length) {
    case LineLength::Words:
        return QStringLiteral("words-%1.txt").arg(lines);
    case LineLength::Short:
        return QStringLiteral("short-lines-%1.txt").arg(lines);
    case LineLength::Numbered:
        break;
    }
    return QStringLiteral("lines-%1.txt").arg(lines);
}

void write(QSaveFile& file, const QByteArray& bytes)
{
    if (file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + file.fileName().toStdString() + ": " +
                                 file.errorString().toStdString());
}

void commit(QSaveFile& file)
{
    if (!file.commit())
        throw std::runtime_error("cannot write " + file.fileName().toStdString() + ": " +
                                 file.errorString().toStdString());
}

// Creates missing parent folders first, since opening the file does not.
QSaveFile& openForWriting(QSaveFile& file)
{
    if (!QDir().mkpath(QFileInfo(file.fileName()).path()) || !file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot create " + file.fileName().toStdString());
    return file;
}

} // namespace

QString generatedLinesFile(const QString& folder, qint64 lines, LineLength length)
{
    const QString path = QDir(folder).filePath(generatedFileName(lines, length));
    if (QFile::exists(path))
        return path; // the content depends on nothing but the count and the length
    QSaveFile file(path);
    openForWriting(file);
    QByteArray buffer;
    for (qint64 number = 0; number < lines; ++number) {
        buffer += generatedLine(number, length);
        // Writing in blocks of about 1 MiB keeps memory use flat however many lines are asked for.
        if (buffer.size() >= (qsizetype(1) << 20)) {
            write(file, buffer);
            buffer.clear();
        }
    }
    // Writes what is left below the block size; for zero lines this is nothing, and the file comes
    // out empty.
    write(file, buffer);
    commit(file);
    return path;
}

// Unlike the generated files, this one is written anew on each call, because its name says nothing
// about its content.
QString linesFile(const QString& folder, const QString& name, const QStringList& lines)
{
    QSaveFile file(QDir(folder).filePath(name));
    openForWriting(file);
    for (const QString& line : lines)
        write(file, line.toUtf8() + '\n');
    commit(file);
    return file.fileName();
}

const QStringList& sentences()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const QStringList list{
        QStringLiteral("Bom dia, leitor."),
        QStringLiteral("O rato roeu a roupa do rei de Roma."),
        QStringLiteral("A casa amarela fica no alto da colina."),
        QStringLiteral("Choveu a noite inteira sobre a cidade."),
        QStringLiteral("Os meninos jogavam bola na praça."),
        QStringLiteral("Ela abriu a janela e olhou o mar."),
        QStringLiteral("O trem das sete chegou atrasado."),
        QStringLiteral("Quem conta um conto aumenta um ponto."),
        QStringLiteral("A biblioteca fecha às seis da tarde."),
        QStringLiteral("Meu avô plantava milho e feijão."),
        QStringLiteral("O café esfriou em cima da mesa."),
        QStringLiteral("Amanhã vamos visitar a tia Rosa."),
    };
    return list;
}

const QStringList& longSentences()
{
    static const QStringList list{
        QStringLiteral("Era uma vez, numa terra muito distante, um menino que lia livros em voz "
                       "alta para os avós, todas as noites, depois do jantar, enquanto a chuva "
                       "batia devagar nas telhas da velha casa de pedra."),
        QStringLiteral("No verão passado fomos de ônibus até o litoral, e durante a viagem inteira "
                       "minha irmã contou histórias de pescadores, de barcos perdidos no nevoeiro "
                       "e de faróis que nunca se apagavam."),
        QStringLiteral("A professora explicou com paciência que as palavras mudam de sentido com o "
                       "tempo, e que ler os livros antigos é conversar com pessoas que viveram "
                       "muito antes de nós."),
    };
    return list;
}

} // namespace bench
