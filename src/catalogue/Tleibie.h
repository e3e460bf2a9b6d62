/*
 * Declares the categories dialog: a database handle that loadCategories sets, and a category
 * string beside it.
 */
#pragma once
#include <QDialog>

class DbOP;

// Categories window ("放大设置").
class Tleibie : public QDialog {
    Q_OBJECT
public:
    explicit Tleibie(QWidget* parent = nullptr);
    void loadCategories(DbOP* db);

    DbOP* categoryDb = nullptr;
    QString lastCategory;
};
