/*
 * Declares the customer records dialog, which holds its host and two public fields.
 */
#pragma once
#include <QDialog>

class DbOP;
class SelectionHost;

// Customer records window ("已导照片数据管理").
class TCus_Data : public QDialog {
    Q_OBJECT
public:
    explicit TCus_Data(SelectionHost& host, QWidget* parent = nullptr);
    void loadRecords(DbOP* db);

    int designKind = 0;
    QString userName;

private:
    // A reference, so the host must outlive the dialog.
    SelectionHost& host_;
};
