#pragma once
#include <QObject>
#include <QString>

class DbOP;

// The order open in the workspace: which one it is and where its photos are. The main window owns
// the one instance; the import, the records window, the viewer, the report and the split read it
// and open or close it through it, never through fields of the main window. The order is known by
// its id; its folders are read once from its row when it is opened.
// Threads: window thread only. The background worker gets a copy of what it needs.
class OpenOrder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isOpen() const { return !id_.isEmpty(); }
    QString id() const { return id_; }
    QString number() const { return number_; }     // orderid, the 选片单号
    QString customer() const { return customer_; } // cusname
    QString folderName() const { return folderName_; }
    QString littleFolder() const { return littleFolder_; } // small copies
    QString copyFolder() const { return copyFolder_; }     // full-size copies
    QString displayFolder() const { return displayFolder_; }
    bool design() const { return design_; }

    // Reads the order's row; false (and nothing changed) when it cannot be read or is not there.
    bool open(DbOP& db, const QString& id);
    void close();

signals:
    void changed(); // another order was opened, or it was closed

private:
    QString id_, number_, customer_, folderName_, littleFolder_, copyFolder_, displayFolder_;
    bool design_ = false;
};
