#pragma once
// The small "Add Url" dialog of the playlist and the library. The owner adds the checked
// address through its own locked update; while the owner is busy with a bulk change the
// dialog says so and stays open.

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class TAddUrl : public QDialog {
    Q_OBJECT
public:
    // add: adds the address to the owner's list; false when the owner refuses (busy).
    TAddUrl(QWidget* owner, std::function<bool(const QString& url)> add);

    // "Add Url" (and Enter in the box): checks, adds, clears and closes, or says why not.
    void AddUrlClick();
    // How a refusal is told; a message box unless replaced (tests).
    std::function<void(const QString& text)> Message;

    QLineEdit* EditUrl = nullptr;
    QPushButton* btnAddUrl = nullptr;
    QPushButton* btCancel = nullptr;
    QPushButton* Eq_Hide = nullptr;
    QLabel* lbBusy = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::function<bool(const QString&)> Add;
};
