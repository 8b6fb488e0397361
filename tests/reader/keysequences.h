#pragma once

// What the suites of the listener's keys share: the text they read, and the sequences of keys
// typed into the real window.

#include "readerfixture.h"

#include <QByteArray>
#include <QString>
#include <QTest>

namespace keysequences {

// Lines 0..7; line 2 is empty.
inline const QByteArray Text("um\ndois\n\ntres\nquatro\ncinco\nseis\nsete\n");

// Types a sequence: "E" is the keypad's Enter, "R" the main keyboard's Return, " " Space, "C"
// Esc; operators, digits and "," come from the keypad, "P" is the keypad's "."; "." and "s"
// come from the main keyboard; "F" is no key but the component finishing the text it is
// speaking, "X" the component losing it (the sound server went away).
inline bool play(ReaderFixture& reader, const QString& sequence)
{
    for (const QChar step : sequence) {
        QWidget* list = reader.form().ListBox1;
        switch (step.unicode()) {
        case 'F':
            if (!reader.finishText())
                return false;
            break;
        case 'X':
            if (!reader.loseTexts(QStringLiteral("Servidor de som desconectado")))
                return false;
            break;
        case 'E':
            QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
            break;
        case 'R':
            QTest::keyClick(list, Qt::Key_Return);
            break;
        case 'C':
            QTest::keyClick(list, Qt::Key_Escape);
            break;
        case 'P':
            QTest::keyClick(list, '.', Qt::KeypadModifier);
            break;
        case ' ':
        case 'a':
        case 's':
        case 'Z':
        case '.':
            QTest::keyClick(list, step.toLatin1());
            break;
        default:
            QTest::keyClick(list, step.toLatin1(), Qt::KeypadModifier);
            break;
        }
    }
    return true;
}

} // namespace keysequences
