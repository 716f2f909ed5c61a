#pragma once

// The new-session sheet's state: the selected machine, its recent launches (loaded on opening
// and after each change of machine; an answer for a machine no longer selected is dropped), the
// launch presets of its agents, the command and working-directory texts and starting. The sheet
// starts nothing itself: it records the launch in the history (without waiting) and hands the
// machine, command and directory to its host's start action. UI thread only.

#include "core/account/launch_history.h"
#include "core/api/records.h"
#include "ui/logic/launch_presets.h"
#include "ui/view_model/keyed_list_model.h"
#include "ui/view_model/view_model.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace quenmar::ui {

// Where recent launches come from and go to (LaunchHistory in the application).
class LaunchRecents
{
public:
    virtual ~LaunchRecents() = default;
    virtual QCoro::Task<QList<Launch>> recent(QString machineId) = 0;
    virtual QCoro::Task<> remember(QString machineId, QString cmd, QString cwd) = 0;
};

// LaunchRecents over the application's LaunchHistory.
std::shared_ptr<LaunchRecents> launchRecentsOf(std::shared_ptr<LaunchHistory> history);

class NewSessionSheetModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ by the sheet's host.")
    // Keyed by machine id: name (as shown), chosen.
    Q_PROPERTY(quenmar::ui::KeyedListModel *machines READ machineRows CONSTANT)
    Q_PROPERTY(bool showMachines READ showMachines CONSTANT)
    Q_PROPERTY(QString machineId READ machineId NOTIFY machineChanged)
    // The chosen machine's launch presets, keyed by label: name (the label), command, chosen
    // (the command text is the preset's).
    Q_PROPERTY(quenmar::ui::KeyedListModel *presets READ presetRows CONSTANT)
    // The chosen machine's recent launches, newest first: command (as shown), tail (the
    // directory as shown) and accessible (what a screen reader says).
    Q_PROPERTY(quenmar::ui::KeyedListModel *recents READ recentRows CONSTANT)
    Q_PROPERTY(QString command READ command WRITE setCommand NOTIFY commandChanged)
    Q_PROPERTY(QString directory READ directory WRITE setDirectory NOTIFY directoryChanged)

public:
    // The host's start: machine id, command (empty: a shell), directory (empty: home).
    using Start = std::function<void(QString machineId, QString command, QString directory)>;
    // The agents installed on a machine, nullopt when unknown.
    using Agents = std::function<std::optional<QStringList>(const QString &machineId)>;

    // `machines` is not empty. `history` and `agents` may be null.
    NewSessionSheetModel(QList<Machine> machines, std::optional<QString> machineId, Start start,
                         std::shared_ptr<LaunchRecents> history, Agents agents, QObject *parent = nullptr);

    KeyedListModel *machineRows() const { return m_machineRows; }
    bool showMachines() const { return m_machines.size() >= 2; }
    QString machineId() const { return m_machineId; }
    QList<LaunchPreset> presets() const;
    KeyedListModel *presetRows() const { return m_presetRows; }
    const QList<Launch> &recents() const { return m_recents; }
    KeyedListModel *recentRows() const { return m_recentRows; }
    QString command() const { return m_command; }
    void setCommand(const QString &command);
    QString directory() const { return m_directory; }
    void setDirectory(const QString &directory);

    Q_INVOKABLE void pickMachine(const QString &machineId);
    // The preset chip: its command replaces the command text.
    Q_INVOKABLE void choosePreset(int index);
    // "Start session" or submitting the directory: both texts trimmed.
    Q_INVOKABLE void start();
    // A recent launch, started as stored.
    Q_INVOKABLE void startRecent(int index);
    // The host's start asks the sheet to close (the sheet does not close itself).
    void requestClose() { Q_EMIT closeRequested(); }

Q_SIGNALS:
    void machineChanged();
    void presetsChanged();
    void recentsChanged();
    void commandChanged();
    void directoryChanged();
    void closeRequested();

private:
    void loadRecent();
    void updateMachineRows();
    void updatePresetRows();
    void updateRecentRows();
    void startLaunch(const QString &command, const QString &directory);
    static QCoro::Task<> loadInto(QPointer<NewSessionSheetModel> self, std::shared_ptr<LaunchRecents> history,
                                  QString machineId);

    QList<Machine> m_machines;
    QString m_machineId;
    Start m_start;
    std::shared_ptr<LaunchRecents> m_history;
    Agents m_agents;
    QList<Launch> m_recents;
    QString m_command;
    QString m_directory;
    KeyedListModel *m_machineRows;
    KeyedListModel *m_presetRows;
    KeyedListModel *m_recentRows;
};

} // namespace quenmar::ui
