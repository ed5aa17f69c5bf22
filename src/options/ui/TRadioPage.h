#pragma once
// The options window's Radio page: an address (favourites in the combo box), the favourites
// button, Connect, and what the station reports while it connects and plays. The stream
// plays through the main window's channel (its volume, equalizer and effects apply).

#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class TFavoriteStreams;
class TRadioConnector;

struct TRadioPagePorts {
    std::function<void()> StopMain;                 // the main window stops its item
    std::function<void(uint32_t channel)> Install;  // and takes the opened channel
    std::function<QString()> Proxy;                 // "" for a direct connection
    // How a failure is told and a refused Connect is signalled (message box and beep unless
    // replaced).
    std::function<void(const QString& text)> Message;
    std::function<void()> Beep;
};

class TRadioPage : public QWidget {
    Q_OBJECT
public:
    // Reads the favourites (creating the file with the built-in two when it is missing).
    explicit TRadioPage(QWidget* parent = nullptr);
    // Saves the favourites; a connection still running is cancelled and waited for.
    ~TRadioPage() override;
    void SetPorts(TRadioPagePorts ports);

    void ServerChoiceClick();
    void btnFavoriteClick();
    void ChoixOnlinePlChange();
    // The main window freed or stopped its channel: the radio is over.
    void StopRadio();
    void SaveFavorites();
    const TFavoriteStreams& Favorites() const { return *FavoriteList; }
    TRadioConnector* Connector() const { return Connection; }
    bool IsRadioPlaying = false;

    QComboBox* ChoixOnlinePl = nullptr;
    QToolButton* btnFavorite = nullptr;
    QPushButton* ServerChoice = nullptr;
    QLabel *LbState = nullptr, *LbDetails = nullptr, *lbTransfer = nullptr;

signals:
    // Every change of the state label, for whoever follows the connection (tests, the log).
    void StateShown(const QString& text);

private:
    void onStatus(int code, const QString& text, int value);
    void setState(const QString& text);
    void fillCombo(const QString& keepText);

    TRadioPagePorts Ports;
    std::unique_ptr<TFavoriteStreams> FavoriteList;
    TRadioConnector* Connection = nullptr;
};
