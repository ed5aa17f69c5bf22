#pragma once
// Where the main window reports its transport codes ("101" play, "102" pause, "103<volume>",
// "104-1"/"1040" mute, "105" stop, "106" previous, "107" next). The desktop side (MPRIS)
// listens to Sent; until it is connected the codes are only kept, newest last.

#include <QObject>
#include <QStringList>

class TMediaControlNotifier : public QObject {
    Q_OBJECT
public:
    static TMediaControlNotifier& instance();
    void Send(const QString& code);
    const QStringList& SentCodes() const { return sent_; }
    void ClearSentCodes() { sent_.clear(); }

signals:
    void Sent(const QString& code);

private:
    QStringList sent_;
};
