#pragma once

namespace classlib {

// Qt's own words (a file dialog's labels and buttons, its "file not found" box, a line edit's
// menu) in the user's language: Qt's translations for the languages the locale names, from
// where Qt keeps them (Debian's qt6-translations-l10n). Without them Qt speaks English. Once
// Qt's application object exists; the translations live as long as it.
void installQtTranslations();

} // namespace classlib
