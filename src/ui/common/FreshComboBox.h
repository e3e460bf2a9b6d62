#pragma once
#include <QComboBox>

// A drop-down whose entries are read again each time its list opens: another counter on the same
// database may have changed them meanwhile. The owner refills it on aboutToPopUp; no polling.
class FreshComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    void showPopup() override;

signals:
    // The list is about to open: the entries may be replaced now.
    void aboutToPopUp();
};
