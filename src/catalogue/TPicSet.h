#pragma once
#include <QDialog>

class DbOP;

// Products and retouch items window ("选片修片设置").
class TPicSet : public QDialog {
    Q_OBJECT
public:
    explicit TPicSet(QWidget* parent = nullptr);
    void loadCatalogue(DbOP* db);

    DbOP* catalogueDb = nullptr;
};
