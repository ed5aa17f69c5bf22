#pragma once
// One instance per user and data folder. A second start hands its command line to the
// running instance, asks it to come to the front, and ends. The running instance listens
// on a local socket in a folder only its user can enter, and accepts connections only from
// processes of the same user.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QWidget;

class TSingleInst : public QObject {
    Q_OBJECT
public:
    using THandler = std::function<void(const QString&)>;

    TSingleInst();
    ~TSingleInst() override;

    THandler fOnProcessParam;   // each parameter handed over by a second start
    THandler fOnProcessActions; // action texts sent by other programs
    const uint32_t fEnsureRestoreMsg;

    virtual QString InstanceClassName() const { return "TOrvessa"; }
    virtual uint32_t ParamWatermark() const { return 0; }
    // A connection to the running instance, or none.
    virtual std::unique_ptr<QLocalSocket> FindRunningInstance();
    // Sends the command line; true when the receiver answered 1.
    virtual bool SendParamsToRunning(QLocalSocket& window, const QStringList& params);

    // True when no instance runs or the hand-off failed; false when the running instance
    // took the parameters (this process must then end).
    bool CanStartApp(const QStringList& params);
    // Makes this instance findable; the window is the one restored on request.
    bool CreateParams(QWidget* mainWindow);
    // What the running instance does with one message; returns the answer (0 or 1).
    uint32_t HandleMessage(uint32_t kind, uint32_t tag, const QByteArray& data);
    void RestoreMainWindow();

    // Sends one action text (tag 0) to the running instance; true when it answered 1.
    bool SendActionToRunning(const QString& action);

    // The socket and lock names, derived from the class name, the user and the data folder.
    QString ServerPath() const;
    QString LockPath() const; // the "Orvessa" mutex
    // Connections from other processes being served now.
    int OpenConnections() const;

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);
    bool exchange(QLocalSocket& socket, uint32_t kind, uint32_t tag, const QByteArray& data);

    QLocalServer* server_ = nullptr;
    QPointer<QWidget> mainWindow_;
    int connections_ = 0;
    bool reportedFlood_ = false;
};

class TMySingleInst : public TSingleInst {
public:
    uint32_t ParamWatermark() const override { return 0x4F525650; } // "PVRO"
};

using TSingleInstFactory = std::function<std::unique_ptr<TSingleInst>()>;
void RegisterInstanceClass(TSingleInstFactory factory);
// The process's single-instance object, created on first use by the registered factory.
TSingleInst& SingleInstance();
// Destroys it (at the very end of the program).
void FreeSingleInstance();

// The widget that is the application's main window now (Main or MiniMain); the restore
// request shows this one.
void SetApplicationMainWindow(QWidget* window);
QWidget* ApplicationMainWindow();
