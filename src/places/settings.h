#pragma once

#include <QString>

namespace places {

// Whether places are remembered, and in which folder.
struct Settings {
    bool remembering = true;
    QString folder;

    // From the environment: LORVIK_LEMBRAR=0 turns remembering off (nothing is read or
    // written); the folder is $XDG_STATE_HOME/lorvik, or ~/.local/state/lorvik where that is
    // unset or not an absolute path (a relative one would depend on the folder Lorvik was
    // started from).
    static Settings fromEnvironment();
};

} // namespace places
