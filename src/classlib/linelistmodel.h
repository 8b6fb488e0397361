#pragma once

#include "classlib/text/codepage.h"
#include "classlib/text/textlines.h"

#include <QAbstractListModel>

namespace classlib {

// The lines of a text as a list model: one row per line, shown in the system's code page
// (see displayText). Rows are made on demand from the line index; nothing is kept or
// computed per line.
class LineListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit LineListModel(QObject* parent = nullptr);
    ~LineListModel() override;

    const TextLines& lines() const { return lines_; }
    const CodePage& codePage() const { return codePage_; }

    // Replaces the lines with those of text (see TextLines::setText); on failure the model
    // is empty and the exception propagates. Views see a model reset.
    void setText(QByteArray text);
    // The same with the lines of the file at path (see TextLines::readFile).
    void readFile(const QByteArray& path);
    void clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    const CodePage& codePage_;
    TextLines lines_;
};

} // namespace classlib
