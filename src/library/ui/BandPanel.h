#pragma once
// The library's left panel: a column of bands, each a caption over its contents. Any number
// of bands may be open at a time; the column scrolls when the open ones do not fit. A band
// may be one that never opens, whose caption is only a button (a CD drive's band).

#include <QScrollArea>
#include <QString>
#include <vector>

class QToolButton;
class QVBoxLayout;

class TBandPanel : public QScrollArea {
    Q_OBJECT
public:
    explicit TBandPanel(QWidget* parent = nullptr);

    // Adds a closed band at the end; returns its index.
    int addItem(QWidget* contents, const QString& caption);
    int count() const { return int(bands_.size()); }
    QWidget* widget(int index) const;
    int indexOf(const QWidget* contents) const;
    QString itemText(int index) const;
    void setItemText(int index, const QString& text);
    bool isExpanded(int index) const;
    void setExpanded(int index, bool expanded);
    // A band that does not open: its caption's click is only reported.
    void setOpens(int index, bool opens);

signals:
    void captionClicked(int index);
    void expandedChanged(int index, bool expanded);

private:
    struct TBand {
        QToolButton* caption = nullptr;
        QWidget* contents = nullptr;
        bool opens = true;
        bool expanded = false;
    };
    bool valid(int index) const { return index >= 0 && index < count(); }
    std::vector<TBand> bands_;
    QVBoxLayout* column_ = nullptr;
};
