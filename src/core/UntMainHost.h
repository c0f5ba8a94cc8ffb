#pragma once
// What the function forms may ask of the main window, and what the main window asks of the hosted
// function form. The main window lives in the application library, above every form library, so
// the forms reach it only through these interfaces.
#include <QIcon>
#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

// The unit that the data-entry command took from the budget-unit window.
struct TChosenUnit {
    QString Id;
    QString UnitCode;
    QString UnitTypeCode;
    QString Name;
    QString IsAtBJ;
};

// The unit picker TFrmSelUnit: the caller sets the request fields, runs Dialog() modally and reads
// the chosen units (parallel lists, in the picker's order).
class TUnitPicker
{
public:
    virtual ~TUnitPicker() = default;
    virtual QDialog *Dialog() = 0;

    QString SelMode;        // "Leaf" or "All"
    int SingleSelect = 1;
    int UseUnitTable = 1;
    int CheckAuxInfo = 0;

    QStringList SelIds;
    QStringList SelCodes;
    QStringList SelTypeCodes;
    QStringList SelNames;
    QStringList SelIsAtBJ;
};

// Answered by the hosted function form before the main window replaces it: the template designer
// says whether it is in its edit state, data entry whether an edit session is open, the budget-unit
// window whether it is adding or modifying, the data-pack window whether it is packing.
class IFunctionFormState
{
public:
    virtual ~IFunctionFormState() = default;
    virtual bool IsWorking() const = 0;
};

// The budget-unit window: its selected unit node, for the data-entry command.
class IUnitSelection
{
public:
    virtual ~IUnitSelection() = default;
    // False when no unit node is selected. `values` are the node's TNodeData values (Id at 0,
    // UnitTypeCode at 2, UnitCode at 3, Name at 4, IDClass at 10, IsAtBJ at 11).
    virtual bool SelectedUnit(QStringList &values, bool &hasSubordinates) const = 0;
};

// The data-entry window TfrmBuildReport, as the main window drives it after hosting it.
class IDataEntryForm
{
public:
    virtual ~IDataEntryForm() = default;
    virtual void SetToolState() = 0;
    // The sum view's units: ids and codes, each joined by ",".
    virtual void SetSumUnits(const QString &unitIds, const QString &unitCodes) = 0;
};

// The main window as the function forms see it.
class TMainHost
{
public:
    virtual ~TMainHost() = default;

    // Status panels: 0 user, 1 login time, 2 business year, 3 current function.
    virtual void SetStatusText(int panel, const QString &text) = 0;
    virtual QString StatusText(int panel) const = 0;
    // CoolBar1 alone, and CoolBar1 together with ToolBar1.
    virtual void SetCoolBarVisible(bool visible) = 0;
    virtual void SetToolBarsVisible(bool visible) = 0;

    virtual QWidget *Window() = 0;
    // The tree images shared by the function forms' trees (2 a unit not ticked, 4 ticked).
    virtual QIcon TreeImage(int index) const = 0;

    // What data entry reads when it is created.
    virtual int SumMode() const = 0;
    virtual bool UnitChosen() const = 0;
    virtual TChosenUnit ChosenUnit() const = 0;
    virtual TUnitPicker *UnitPicker() const = 0;
};

// The installed main window; nullptr while there is none (tests of a single form).
TMainHost *MainHost();
void SetMainHost(TMainHost *host);

// Shortcuts that do nothing without a main window.
void SetMainStatusText(int panel, const QString &text);
// "当前功能:" followed by the caption, or alone for an empty caption.
void SetCurrentFunctionText(const QString &caption);
// CoolBar1 and ToolBar1 visible exactly in the ordinary menu style (ListMenuStyle 0).
void RestoreMainToolBars();
