#pragma once
#include <QDialog>

class DbOP;

// Activity pictures window ("产品图片添加").
class TSuit : public QDialog {
    Q_OBJECT
public:
    explicit TSuit(QWidget* parent = nullptr);
};
