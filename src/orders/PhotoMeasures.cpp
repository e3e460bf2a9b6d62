/*
 * Takes the culling measures of one photo from its display copy. The time taken comes from the
 * original's EXIF, else from file times. record stores the measures once per photo in picmeasure,
 * and ofOrder reads them back for an order. decide sets the hidden flag once for each undecided
 * photo, unpicking the ones to hide that nobody touched. restore brings every hidden photo back.
 * Each of the two runs in one transaction and returns a failure as soon as any statement fails.
 */
#include "orders/PhotoMeasures.h"

#include "data/DbOP.h"
#include "data/Transaction.h"
#include "imaging/PhotoImage.h"

#include <QFile>
#include <QFileInfo>

namespace PhotoMeasures {

namespace {
// Every camera writes its EXIF block within the file's first 64 KB.
constexpr qint64 kExifHead = 64 * 1024;
} // namespace

std::optional<PhotoMeasure> take(const QString& displayCopy, const QString& photo) {
    QFile copy(displayCopy);
    if (!copy.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The whole display copy is read into memory; only its grey image is decoded.
    const QByteArray jpeg = copy.readAll();
    copy.close();
    // The luma is all the measures use: decoding it alone skips the colour work.
    const cv::Mat grey = decodeUprightGrey(jpeg);
    if (grey.empty())
        return std::nullopt;
    PhotoMeasure m;
    m.measures = CullingMeasures::measure(grey);
    std::optional<QDateTime> taken;
    QFile original(photo);
    if (original.open(QIODevice::ReadOnly))
        taken = CullingMeasures::exifDateTimeOriginal(original.read(kExifHead));
    // No EXIF time: the original's modification time, or the display copy's when the original is
    // gone.
    if (!taken) {
        const QFileInfo info(photo);
        taken = info.exists() ? info.lastModified() : QFileInfo(displayCopy).lastModified();
    }
    m.takenMs = taken->toMSecsSinceEpoch();
    return m;
}

bool record(DbOP& db, const QString& orderId, const PhotoMeasure& m) {
    const CullingMeasures::Measures& v = m.measures;
    // The "where not exists" keeps a photo's first row: storing it again inserts nothing.
    return db.ExecSql(
               QStringLiteral("insert into picmeasure (picID, cusinfoID, sharpness, highlights, shadows, brightness, "
                              "topluma, hash, takenms) select ?, ?, ?, ?, ?, ?, ?, ?, ? where not exists "
                              "(select 1 from picmeasure where picID = ?)"),
               {m.id, orderId.toLongLong(), double(v.sharpness), double(v.highlights), double(v.shadows),
                double(v.brightness), double(v.topLuma), qint64(v.hash), m.takenMs, m.id}) == 1;
}

std::optional<std::vector<PhotoMeasure>> ofOrder(DbOP& db, const QString& orderId) {
    // The join with picsave keeps only this order's photos, in picID order.
    DbRows rows = db.query(
        QStringLiteral("select m.picID, m.sharpness, m.highlights, m.shadows, m.brightness, m.topluma, m.hash, "
                       "m.takenms, m.hidden from picmeasure m join picsave p on p.ID = m.picID "
                       "where p.cusinfoID = ? order by m.picID"),
        {orderId});
    if (!rows)
        return std::nullopt;
    std::vector<PhotoMeasure> out;
    for (; !rows.atEnd(); rows.next()) {
        PhotoMeasure m;
        m.id = rows.value(QStringLiteral("picID")).toLongLong();
        m.measures.sharpness = rows.value(QStringLiteral("sharpness")).toFloat();
        m.measures.highlights = rows.value(QStringLiteral("highlights")).toFloat();
        m.measures.shadows = rows.value(QStringLiteral("shadows")).toFloat();
        m.measures.brightness = rows.value(QStringLiteral("brightness")).toFloat();
        m.measures.topLuma = rows.value(QStringLiteral("topluma")).toFloat();
        m.measures.hash = quint64(rows.value(QStringLiteral("hash")).toLongLong());
        m.takenMs = rows.value(QStringLiteral("takenms")).toLongLong();
        const QVariant hidden = rows.value(QStringLiteral("hidden"));
        // A null hidden means not decided yet and becomes -1; 0 and 1 are kept as stored.
        m.hidden = hidden.isNull() ? -1 : hidden.toInt();
        out.push_back(m);
    }
    return out;
}

std::optional<int> waiting(DbOP& db, const QString& orderId) {
    // Counts the order's photos that have isyasuo = 0 or no measure row yet.
    const DbRows rows = db.query(
        QStringLiteral("select count(*) as n from picsave p where p.cusinfoID = ? and (p.isyasuo = 0 or not exists "
                       "(select 1 from picmeasure m where m.picID = p.ID))"),
        {orderId});
    // nullopt both on a failed query and on no row.
    if (!rows || rows.Eof())
        return std::nullopt;
    return rows.intField(QStringLiteral("n"));
}

DbResult<QList<qlonglong>> decide(DbOP& db, const QString& orderId, const QList<qlonglong>& undecided,
                                  const QList<qlonglong>& toHide) {
    using R = DbResult<QList<qlonglong>>;
    QList<qlonglong> hidden;
    Transaction t(db);
    if (!t.began())
        return R::failure(db);
    for (qlonglong id : undecided) {
        bool out = false;
        if (toHide.contains(id)) {
            // Only a photo nobody touched yet: the customer's own choices stand.
            if (db.ExecSql(QStringLiteral("update picsave set isselect = 0 where ID = ? and cusinfoID = ? and "
                                          "isselect = 1 and coalesce(picleibie, '') = '' and "
                                          "coalesce(setpicname, '') = '' and coalesce(setxiupian, '') = ''"),
                           {id, orderId}) != 1)
                return R::failure(db);
            // One row changed only when the photo met every condition. A photo that was touched
            // stays picked and is recorded as hidden = 0.
            out = db.rowsAffected() == 1;
        }
        // "hidden is null" keeps an earlier decision. The statement then changes no row, yet it
        // still counts as run.
        if (db.ExecSql(QStringLiteral("update picmeasure set hidden = ? where picID = ? and hidden is null"),
                       {out ? 1 : 0, id}) != 1)
            return R::failure(db);
        if (out)
            hidden << id;
    }
    // Any failed statement returns before this point, so nothing of the loop is committed.
    if (!t.commit())
        return R::failure(db);
    return hidden;
}

DbResult<QList<qlonglong>> restore(DbOP& db, const QString& orderId) {
    using R = DbResult<QList<qlonglong>>;
    // The hidden ids are read before the transaction begins.
    DbRows rows = db.query(QStringLiteral("select m.picID from picmeasure m join picsave p on p.ID = m.picID "
                                          "where p.cusinfoID = ? and m.hidden = 1 order by m.picID"),
                           {orderId});
    if (!rows)
        return R::failure(db);
    QList<qlonglong> ids;
    for (; !rows.atEnd(); rows.next())
        ids << rows.value(QStringLiteral("picID")).toLongLong();
    Transaction t(db);
    if (!t.began())
        return R::failure(db);
    QList<qlonglong> back;
    for (qlonglong id : ids) {
        // Only a photo that is not picked now is picked again and reported. Every hidden one is
        // reset to 0, so decide, which skips non-null rows, leaves it alone afterwards.
        if (db.ExecSql(QStringLiteral("update picsave set isselect = 1 where ID = ? and isselect = 0"), {id}) != 1)
            return R::failure(db);
        if (db.rowsAffected() == 1)
            back << id;
        if (db.ExecSql(QStringLiteral("update picmeasure set hidden = 0 where picID = ?"), {id}) != 1)
            return R::failure(db);
    }
    if (!t.commit())
        return R::failure(db);
    return back;
}

} // namespace PhotoMeasures
