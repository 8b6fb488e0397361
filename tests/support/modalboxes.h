#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

// Watches for modal message boxes while a test runs, writes down what each one said and
// answers it with OK, so that code which opens a box goes on as if a user had closed it.
class ModalBoxes : public QObject {
    Q_OBJECT

public:
    struct Box {
        QMessageBox::Icon icon;
        QString caption;
        QString text;
    };

    ModalBoxes();

    QList<Box> seen;

private:
    void answerOpenBox();

    QTimer poll_;
};
