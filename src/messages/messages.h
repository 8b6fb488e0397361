#pragma once

#include <QString>

#include <cstddef>
#include <iterator>

// Every text the program shows or says to its user, in one table: each as it is shown (in a
// box, on a terminal's line, on standard error) and as the voice says it. The voice reads the
// letters as they are written, accents included: "invalido" is stressed on its "li",
// "inválido" on its "vá". The program's own texts are written correctly and said as shown;
// the reader's first texts ("Arquivo invalido") keep the spelling they have always been shown
// in, and are said as they should sound. A text with a variable part is a pattern, its parts
// %1, %2... as QString::arg() fills them.
namespace messages {

enum class Id {
    // The reader's first texts, shown as they have always been.
    Usage,
    InvalidFile,
    ListIndexOutOfBounds,
    // Books.
    ProtectedBook,
    BookCutShort,
    // Going back to where the listener stopped.
    NoPlace,
    FileChanged,
    // Moving by paragraphs and chapters, where am I, the sleep timer and the spoken help.
    NoChapters,
    WhereAmI,
    WhereAmIInChapter,
    OneHour,
    Hours,
    OneMinute,
    Minutes,
    HoursAndMinutes,
    LessThanAMinute,
    SleepIn,
    SleepOff,
    SpokenHelp,
    // Opening the window or the terminal.
    WindowNotOpened,
    TerminalNotRead,
    // Asking for the file.
    ChooserTitle,
    TextFilesFilter,
    BooksFilter,
    AllFilesFilter,
    // Choosing the speech engine and its speed.
    UnknownEngine,
    InvalidSpeed,
    UnknownComponentProperty,
    InvalidSavedState,
    // espeak-ng and the sound server.
    EspeakNotStarted,
    UnknownVoice,
    UnknownVoiceNamed,
    RateRefused,
    SynthesisFailed,
    SoundServerUnavailable,
    SoundServerLost,
    SoundOutputNotCreated,
    OutOfMemory,
    SoundOutputFailed,
    // The desktop's speech service.
    ServiceUnavailable,
    ServiceLost,
    ServiceFailure,
    InvalidServiceAddress,
    // lorvik-gravar.
    GravarUsage,
    UnknownOutputFormat,
    OutputNotWritable,
    OutputWriteFailed,
    NotACount,
    SynthesisNotStarted,
    SynthesisNotRead,
    RunFailed,
    EndedBySignal,
    ExitedWithCode,
    EncoderNotStarted,
    TitleNotWritten,
    SoundNotWritten,
    FileEndNotWritten,
    OutputIsTheText,
    OutputNotRegular,
    OutputNotReadBack,
    OutputNotWhole,
    Progress,
    UnknownQuality,
    // --help and --version.
    ReaderHelp,
    GravarHelp,
    Version,
};

struct Message {
    Id id;
    const char16_t* shown;
    const char16_t* spoken;
};

// What --help prints: short, the manual page has the rest.
inline constexpr char16_t ReaderHelpText[] =
    u"Use lorvik nomeArq [velocidade]\n"
    u"Lê em voz alta o arquivo de texto nomeArq, linha por linha; velocidade de 0 a 99 (7 sem "
    u"ela).\n"
    u"\n"
    u"Teclas:\n"
    u"  Espaço ou Enter    pausa; de novo, continua da linha seguinte\n"
    u"  - ou +             pausa e volta ou avança uma linha\n"
    u"  *                  pausa e volta ao início\n"
    u"  /                  pausa e passa à velocidade máxima; de novo, à de antes\n"
    u"  . ou ,             pausa e volta aonde a última leitura parou\n"
    u"  dois dígitos       nova velocidade, de 00 a 99\n"
    u"  F5, F6 ou Ctrl+setas         pausa no parágrafo anterior, no seguinte\n"
    u"  F7, F8 ou Ctrl+PgUp, PgDn    pausa no capítulo anterior, no seguinte\n"
    u"  F3 ou duplo clique  lê da linha escolhida\n"
    u"  F2                 onde estou\n"
    u"  F9                 temporizador: para a leitura em 15 minutos, 30...\n"
    u"  F1                 ajuda falada\n"
    u"  Esc                fecha o Lorvik\n"
    u"\n"
    u"Variáveis de ambiente:\n"
    u"  LORVIK_VOICE       a voz (pt-br+f3, ou uma do serviço de fala)\n"
    u"  LORVIK_SPEECH      espeak-ng (sem ela) ou speech-dispatcher\n"
    u"  LORVIK_LEMBRAR=0   não lembra onde cada leitura parou\n"
    u"  LORVIK_ESCOLHER=1  sem arquivo, pede o arquivo numa janela\n"
    u"  QT_LOGGING_RULES   diagnósticos (lorvik.speech.debug=true...)\n"
    u"\n"
    u"Mais em: man lorvik\n";
inline constexpr char16_t GravarHelpText[] =
    u"Use lorvik-gravar nomeArq saída [velocidade]\n"
    u"Grava o arquivo de texto ou o livro (EPUB, PDF, DOCX, ODT, HTML, FB2) nomeArq como áudio "
    u"no arquivo saída (.wav, .flac, .ogg, .opus ou .mp3), falado como o lorvik o lê; velocidade "
    u"de 0 a 99 (7 sem ela).\n"
    u"\n"
    u"Variáveis de ambiente:\n"
    u"  LORVIK_VOICE              a voz do espeak-ng (pt-br+f3)\n"
    u"  LORVIK_PARTE_MINUTOS=N    divide o áudio em partes de N minutos\n"
    u"  LORVIK_PARTE_CAPITULOS=1  um arquivo por capítulo de um livro\n"
    u"  LORVIK_QUALIDADE=alta     mais bits por segundo que os que a voz pede\n"
    u"  LORVIK_TRABALHADORES=N    quantos processos falam ao mesmo tempo\n"
    u"  QT_LOGGING_RULES          diagnósticos (lorvik.gravar.debug=true)\n"
    u"\n"
    u"Mais em: man lorvik-gravar\n";

// What F1 says: every key, as the listener hears it.
inline constexpr char16_t SpokenHelpText[] =
    u"Teclas do Lorvik. Espaço ou Enter: pausa; de novo, continua. "
    u"Menos ou mais: volta ou avança uma linha. Asterisco: volta ao começo. "
    u"Barra: velocidade máxima; de novo, a de antes. "
    u"Ponto ou vírgula: volta aonde a última leitura parou. "
    u"Dois dígitos: nova velocidade, de zero zero a noventa e nove. "
    u"F5 ou Control com seta para cima: volta ao começo do parágrafo; de novo, ao parágrafo "
    u"anterior. F6 ou Control com seta para baixo: o próximo parágrafo. "
    u"F7 ou Control com Page Up: volta ao título do capítulo; de novo, ao capítulo anterior. "
    u"F8 ou Control com Page Down: o próximo capítulo. "
    u"Depois de cada uma, Enter lê dali. "
    u"F3 ou um duplo clique: lê da linha escolhida na lista. "
    u"F2: onde estou. "
    u"F9: para a leitura depois de um tempo; cada toque soma quinze minutos, até duas horas, "
    u"e depois desliga. "
    u"F1: esta ajuda; qualquer tecla a cala. Esc: fecha o Lorvik.";

inline constexpr Message table[] = {
    {Id::Usage, u"Use lorvik nomeArq [velocidade]", u"Use lorvik nomeArq [velocidade]"},
    {Id::InvalidFile, u"Arquivo invalido", u"Arquivo inválido"},
    {Id::ListIndexOutOfBounds, u"List index out of bounds (%1)", u"List index out of bounds (%1)"},
    {Id::ProtectedBook, u"Livro protegido contra cópia", u"Livro protegido contra cópia"},
    {Id::BookCutShort, u"O resto do livro não pôde ser lido",
     u"O resto do livro não pôde ser lido"},
    {Id::NoPlace, u"Nenhum ponto lembrado", u"Nenhum ponto lembrado"},
    {Id::FileChanged, u"O arquivo mudou desde a última leitura",
     u"O arquivo mudou desde a última leitura"},
    {Id::NoChapters, u"Sem capítulos", u"Sem capítulos"},
    {Id::WhereAmI, u"Linha %1 de %2, %3 por cento; tempo restante: %4",
     u"Linha %1 de %2, %3 por cento; tempo restante: %4"},
    {Id::WhereAmIInChapter, u"%1. Linha %2 de %3, %4 por cento; tempo restante: %5",
     u"%1. Linha %2 de %3, %4 por cento; tempo restante: %5"},
    {Id::OneHour, u"1 hora", u"1 hora"},
    {Id::Hours, u"%1 horas", u"%1 horas"},
    {Id::OneMinute, u"1 minuto", u"1 minuto"},
    {Id::Minutes, u"%1 minutos", u"%1 minutos"},
    {Id::HoursAndMinutes, u"%1 e %2", u"%1 e %2"},
    {Id::LessThanAMinute, u"menos de um minuto", u"menos de um minuto"},
    {Id::SleepIn, u"Parar em %1 minutos", u"Parar em %1 minutos"},
    {Id::SleepOff, u"Temporizador desligado", u"Temporizador desligado"},
    {Id::SpokenHelp, SpokenHelpText, SpokenHelpText},
    {Id::WindowNotOpened, u"lorvik: não foi possível abrir a janela (%1)",
     u"lorvik: não foi possível abrir a janela (%1)"},
    {Id::TerminalNotRead, u"lorvik: não foi possível ler no terminal (%1)",
     u"lorvik: não foi possível ler no terminal (%1)"},
    {Id::ChooserTitle, u"Lorvik: escolha o arquivo para ler",
     u"Lorvik: escolha o arquivo para ler"},
    {Id::TextFilesFilter, u"Arquivos de texto (*.txt)", u"Arquivos de texto (*.txt)"},
    {Id::BooksFilter, u"Livros e documentos (*.epub *.pdf *.docx *.odt *.html *.htm *.xhtml *.fb2)",
     u"Livros e documentos (*.epub *.pdf *.docx *.odt *.html *.htm *.xhtml *.fb2)"},
    {Id::AllFilesFilter, u"Todos os arquivos (*)", u"Todos os arquivos (*)"},
    {Id::UnknownEngine,
     u"Motor de fala desconhecido em LORVIK_SPEECH: \"%1\" (use espeak-ng ou speech-dispatcher)",
     u"Motor de fala desconhecido em LORVIK_SPEECH: \"%1\" (use espeak-ng ou speech-dispatcher)"},
    {Id::InvalidSpeed, u"Velocidade inválida: \"%1\"", u"Velocidade inválida: \"%1\""},
    {Id::UnknownComponentProperty, u"Propriedade desconhecida do DirectSS: %1",
     u"Propriedade desconhecida do DirectSS: %1"},
    {Id::InvalidSavedState, u"Estado salvo do componente de fala inválido: %1",
     u"Estado salvo do componente de fala inválido: %1"},
    {Id::EspeakNotStarted, u"espeak-ng não pode ser iniciado", u"espeak-ng não pode ser iniciado"},
    {Id::UnknownVoice, u"Voz desconhecida do espeak-ng: %1", u"Voz desconhecida do espeak-ng: %1"},
    {Id::UnknownVoiceNamed, u"Voz desconhecida do espeak-ng: \"%1\"",
     u"Voz desconhecida do espeak-ng: \"%1\""},
    {Id::RateRefused, u"espeak-ng recusou a velocidade %1", u"espeak-ng recusou a velocidade %1"},
    {Id::SynthesisFailed, u"Falha do espeak-ng ao sintetizar", u"Falha do espeak-ng ao sintetizar"},
    {Id::SoundServerUnavailable, u"Servidor de som indisponível", u"Servidor de som indisponível"},
    {Id::SoundServerLost, u"Servidor de som desconectado", u"Servidor de som desconectado"},
    {Id::SoundOutputNotCreated, u"Saída de som não pode ser criada (%1)",
     u"Saída de som não pode ser criada (%1)"},
    {Id::OutOfMemory, u"sem memória", u"sem memória"},
    {Id::SoundOutputFailed, u"Falha na saída de som", u"Falha na saída de som"},
    {Id::ServiceUnavailable, u"Serviço de fala indisponível (%1)",
     u"Serviço de fala indisponível (%1)"},
    {Id::ServiceLost, u"Serviço de fala desconectado", u"Serviço de fala desconectado"},
    {Id::ServiceFailure, u"Serviço de fala: %1", u"Serviço de fala: %1"},
    {Id::InvalidServiceAddress, u"Endereço inválido do serviço de fala: \"%1\"",
     u"Endereço inválido do serviço de fala: \"%1\""},
    {Id::GravarUsage, u"Use lorvik-gravar nomeArq saída [velocidade]",
     u"Use lorvik-gravar nomeArq saída [velocidade]"},
    {Id::UnknownOutputFormat,
     u"Formato de saída desconhecido em \"%1\": use .wav, .flac, .ogg, .opus ou .mp3",
     u"Formato de saída desconhecido em \"%1\": use .wav, .flac, .ogg, .opus ou .mp3"},
    {Id::OutputNotWritable, u"Não foi possível gravar \"%1\": %2",
     u"Não foi possível gravar \"%1\": %2"},
    {Id::OutputWriteFailed, u"Falha ao gravar \"%1\": %2", u"Falha ao gravar \"%1\": %2"},
    {Id::NotACount, u"%1 deve ser um número inteiro maior que zero, não \"%2\"",
     u"%1 deve ser um número inteiro maior que zero, não \"%2\""},
    {Id::SynthesisNotStarted, u"Falha ao iniciar a síntese: %1", u"Falha ao iniciar a síntese: %1"},
    {Id::SynthesisNotRead, u"Falha ao ler a síntese: %1", u"Falha ao ler a síntese: %1"},
    {Id::RunFailed, u"A síntese de um trecho do texto falhou (%1)",
     u"A síntese de um trecho do texto falhou (%1)"},
    {Id::EndedBySignal, u"terminado pelo sinal %1", u"terminado pelo sinal %1"},
    {Id::ExitedWithCode, u"saiu com o código %1", u"saiu com o código %1"},
    {Id::EncoderNotStarted, u"o codificador não pode começar", u"o codificador não pode começar"},
    {Id::TitleNotWritten, u"o título não pode ser gravado", u"o título não pode ser gravado"},
    {Id::SoundNotWritten, u"o som não pode ser gravado", u"o som não pode ser gravado"},
    {Id::FileEndNotWritten, u"o fim do arquivo não pode ser gravado",
     u"o fim do arquivo não pode ser gravado"},
    {Id::OutputIsTheText, u"é o mesmo arquivo que o texto \"%1\"",
     u"é o mesmo arquivo que o texto \"%1\""},
    {Id::OutputNotRegular, u"não é um arquivo comum", u"não é um arquivo comum"},
    {Id::OutputNotReadBack, u"o arquivo gravado não pode ser lido",
     u"o arquivo gravado não pode ser lido"},
    {Id::OutputNotWhole, u"o arquivo gravado não se lê inteiro: %1 de %2 amostras",
     u"o arquivo gravado não se lê inteiro: %1 de %2 amostras"},
    {Id::Progress, u"%1% do texto  áudio %2  decorrido %3  restante %4",
     u"%1% do texto  áudio %2  decorrido %3  restante %4"},
    {Id::UnknownQuality, u"LORVIK_QUALIDADE deve ser fala ou alta, não \"%1\"",
     u"LORVIK_QUALIDADE deve ser fala ou alta, não \"%1\""},
    {Id::ReaderHelp, ReaderHelpText, ReaderHelpText},
    {Id::GravarHelp, GravarHelpText, GravarHelpText},
    {Id::Version, u"%1 %2", u"%1 %2"},
};

// Each row sits at its id's place, so that a text is found by its id alone.
constexpr bool rowsInIdOrder()
{
    for (std::size_t row = 0; row < std::size(table); ++row)
        if (static_cast<std::size_t>(table[row].id) != row)
            return false;
    return true;
}
static_assert(rowsInIdOrder(), "the table's rows are in the order of their ids");

// The text as shown, or its pattern.
QString shown(Id id);

// How the voice says a text that is shown: a text made from a pattern of the table (with a
// full stop after it, as an error box adds) in that pattern's spoken form, its variable parts
// as they were; any other text as it stands.
QString spokenFormOf(const QString& shownText);

} // namespace messages
