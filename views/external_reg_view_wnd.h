#pragma once

#include "views/model/ext_reg_view.h"
#include "views/watch_tree_wnd.h"

#include <QDockWidget>
#include <QTabWidget>

#include <string>

namespace qm::views {

class CExternalRegViewWnd;

// What the external register views ask of the program around them.
class ExternalRegViewHost
{
public:
    /// The frame's connected flag: a view loads its file only while connected.
    virtual bool isConnected() const = 0;
    /// Values are edited only while the target is connected and halted.
    virtual bool connectedIdle() const = 0;
    /// The bus the scripts run over; null while there is none.
    virtual ExtRegBus *bus() = 0;
    /// Runs the command from the event loop (the Refresh after an edit).
    virtual void postCommand(int id) = 0;
    /// The views' context menu ("Number Base") at a screen position.
    virtual void showViewMenu(const QPoint &globalPos) = 0;

protected:
    ~ExternalRegViewHost() = default;
};

// The register rows of a view: "Label", "Value" and "Offset". It takes the watch tree's
// in-place Value edit, Delete and font, over the view's rows instead of a watch page.
class CExternalWatchTreeWnd : public WatchTreeWnd
{
    Q_OBJECT
public:
    CExternalWatchTreeWnd(CExternalRegViewWnd &view, QWidget *parent);

    /// Shows the view's rows: values in place when the labels are the same, else rebuilt.
    void showRegisterRows();
    bool canEdit(const QTreeWidgetItem *item) const override;
    bool commitEdit(const QTreeWidgetItem *item, const QString &text) override;
    bool RemoveSelected() override;

private:
    CExternalRegViewWnd &m_view;
};

// The view's one tab, labelled with the file name; the end of a Value edit comes here.
class CExternalTabWnd : public QTabWidget
{
    Q_OBJECT
public:
    CExternalTabWnd(CExternalRegViewWnd &view, QWidget *parent);
    /// The view's script writes the typed text of a row (written once); a Refresh is posted.
    /// True when the value reached the target.
    bool OnEndValueEdit(int row, const QString &text);

private:
    CExternalRegViewWnd &m_view;
};

// A docking view of the registers of a device on the external data bus, as one definition
// file from "IDEfiles" describes them. Created hidden with the frame, loaded by its command.
class CExternalRegViewWnd : public QDockWidget, private WatchTreeHost
{
    Q_OBJECT
public:
    static constexpr int TreeId = 3100;

    CExternalRegViewWnd(int barId, const QString &caption, QWidget *parent = nullptr);

    int barId() const { return m_barId; }
    /// The definition file's name, e.g. "FullExtRegs.ini"; also the tab's label.
    void SetName(const std::string &name);
    const std::string &name() const { return m_name; }
    /// Not owned; null acts as not connected.
    void setHost(ExternalRegViewHost *host) { m_host = host; }
    ExternalRegViewHost *viewHost() const { return m_host; }

    /// Reads the definition file anew and makes its rows; a file not found is browsed for.
    /// False when not connected (told), cancelled, or the file cannot be used (told).
    bool LoadRegisterFile();
    /// Re-reads the rows; nothing while no file is loaded.
    void Refresh();
    void SetRadix(int radix);
    int GetRadix() const { return m_model.GetRadix(); }
    void SetFont(const QFont &font);
    void ClearRegisters();
    void ClearPathOverride() { m_pathOverride.clear(); }
    const std::string &pathOverride() const { return m_pathOverride; }

    ExtRegView &model() { return m_model; }
    CExternalWatchTreeWnd *tree() const { return m_tree; }
    CExternalTabWnd *tabs() const { return m_tabs; }
    /// Shown docked in a full area, the view joins a tab group there rather than push the main
    /// window past its screen.
    void setVisible(bool visible) override;

private:
    void postCommand(int id) override;
    void showWatchMenu(const QPoint &globalPos) override;
    // The override, else the file in the data folder (any case of its name).
    std::string definitionPath() const;

    int m_barId;
    std::string m_name;
    std::string m_pathOverride;
    ExtRegView m_model;
    CExternalTabWnd *m_tabs = nullptr;
    CExternalWatchTreeWnd *m_tree = nullptr;
    ExternalRegViewHost *m_host = nullptr;
};

} // namespace qm::views
