#pragma once
// The Extensions page of the options window: one box per offered extension, the icon
// choice, and Associate, which makes the player the user's default for the ticked types
// and takes it away from the unticked ones (see Associations.h).

#include <QStringList>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

class TExtensionsPage : public QWidget {
    Q_OBJECT
public:
    // handled: the extensions the program plays (lower case, with or without the dot), in
    // their order; empty for all offered ones.
    TExtensionsPage(int icon, const QStringList& handled, QWidget* parent = nullptr);

    // Ticks the boxes of the extensions whose types have our default; never unticks.
    void Refresh();
    void SelectAll(bool on);
    // Applies the boxes; true when every file could be written.
    bool Associate();
    int Icon() const;
    QCheckBox* Box(const QString& ext) const;
    QStringList Handled() const { return handled_; }

    // The result message; replaceable so the page runs without a modal box.
    std::function<void(bool ok, const QString& text)> ShowResult;
    QString ProgramPath; // what the entry starts; the running program unless set

    QSlider* IconsTrack = nullptr;
    QLabel* IconsImage = nullptr;
    QPushButton *AssociationBtn = nullptr, *SelAll = nullptr, *SelNone = nullptr;

signals:
    void IconChanged(int position);

private:
    void showIcon(int position);
    QList<QCheckBox*> boxes_;
    QStringList handled_;
};
