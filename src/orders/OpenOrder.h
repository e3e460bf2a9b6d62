#pragma once
#include "orders/Leases.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

class DbOP;

// The order open in the workspace: which one it is and where its photos are. The main window owns
// the one instance; the import, the records window, the viewer, the report and the split read it
// and open or close it through it, never through fields of the main window. The order is known by
// its id; its folders are read once from its row when it is opened.
// An open order is leased to this counter (Leases), and so is an order being imported: the heartbeat
// is renewed while it is held, and the lease given up when the order is closed.
// Threads: window thread only. The background worker gets a copy of what it needs.
class OpenOrder : public QObject {
    Q_OBJECT
public:
    explicit OpenOrder(QObject* parent = nullptr);
    ~OpenOrder() override;

    bool isOpen() const { return !id_.isEmpty(); }
    QString id() const { return id_; }
    QString number() const { return number_; }     // orderid, the 选片单号
    QString customer() const { return customer_; } // cusname
    QString folderName() const { return folderName_; }
    QString littleFolder() const { return littleFolder_; } // small copies
    QString copyFolder() const { return copyFolder_; }     // full-size copies
    QString displayFolder() const { return displayFolder_; }
    bool design() const { return design_; }

    // Takes the lease and reads its row; false when another run holds it (refusedBy() tells
    // which), or the row cannot be read or is not there. A failed open closes the order open
    // before and gives up the lease of both: nothing of either stays on screen or leased.
    bool open(DbOP& db, const QString& id);
    // Gives up the lease at once (结束, another order, the program closing).
    void close();
    // Writes to the open order through db are checked against its lease in their transaction
    // (DbOP::setWriteCheck); after the lease was lost they fail until another order is opened or
    // forgetLost() says the lost order's windows are gone. db must outlive this object.
    void guard(DbOP& db);
    // A guarded connection that goes before this object: no longer checked, no longer known.
    void unguard(DbOP& db);
    void forgetLost() {
        lost_ = false;
        applyWriteCheck();
    }
    static QString openFailedText() {
        return QStringLiteral("无法打开该订单（订单资料读取失败或已被删除），请稍后重试！");
    }
    // Taking the lease before an order is opened. The window asks what a claim needs asked
    // (OrderPrompts::claim) and shows what it is to be told.
    struct Claim {
        enum class Outcome {
            Taken,         // this counter holds the lease now
            NeedsTakeOver, // another counter's lease is stale: `question` asks whether to take it over
            Refused,       // `message` says why (empty: nothing to tell), with `caption`
        };
        Outcome outcome = Outcome::Refused;
        QString question;
        QString message;
        QString caption;
    };
    // With takeOver, a stale lease of another counter is taken over. refusedBy() tells the holder of
    // a lease that was not taken.
    Claim claim(DbOP& db, const QString& id, bool takeOver = false);
    std::optional<Leases::Holder> refusedBy() const { return refusedBy_; }
    // Keeps the heartbeat of an order this counter leased otherwise (an import) until letGo().
    void hold(const QString& id);
    void letGo(const QString& id);
    // True the first time it is asked for after the order was opened: the viewer shows its keys on
    // its first opening for each order.
    bool firstViewing() {
        const bool first = !keysShown_;
        keysShown_ = true;
        return first;
    }
    // Renews every held lease now (the timer does so every Leases::heartbeatSeconds).
    void heartbeat();

signals:
    void changed(); // another order was opened, or it was closed
    // Another run took the open order over (takenBy: as people are shown it); it has been closed.
    void leaseLost(const QString& orderNumber, const QString& takenBy);

private:
    DbOP* leaseDb();
    void releaseLease(const QString& id);
    void applyWriteCheck();
    // The lease of the open order is gone: closes it and says so once.
    void lose(const QString& takenBy);

    QList<DbOP*> guarded_;
    bool lost_ = false;
    QString lostText_;

    QTimer heartbeat_;
    QSet<QString> held_;
    std::unique_ptr<DbOP> leaseDb_;
    std::optional<Leases::Holder> refusedBy_;
    QString id_, number_, customer_, folderName_, littleFolder_, copyFolder_, displayFolder_;
    bool design_ = false;
    bool keysShown_ = false;
};
