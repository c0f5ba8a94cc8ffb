/*
 * Holds one process-wide table from a form's class name to the function that creates it, and a
 * separate slot for the unit picker. RegisterKnownFunctionForms fills both; the main window then
 * asks by name whether a form exists and fetches its factory to build it. The names are plain
 * strings, so a key here has to match the one the main window looks up, letter case included;
 * otherwise the command stays disabled.
 */
#include "app/UntFunctionForms.h"

#include "app/UntAbout.h"
#include "app/UntPayItem.h"
#include "base/UntSelUnit.h"
#include "base/UntUnit.h"
#include "entry/UntBuildReport.h"
#include "entry/UntImportData.h"
#include "exchange/UntFTP.h"
#include "exchange/UntPackData_Two.h"
#include "exchange/UntPackDatabase.h"
#include "exchange/UntPackStyle.h"
#include "exchange/UntRecieveData_Two.h"
#include "exchange/UntRecieveStyle.h"
#include "exchange/UntRecoverDatabase.h"
#include "exchange/UntSmtp.h"
#include "query/UntAnalyseGuide.h"
#include "query/UntAnalyseM.h"
#include "query/UntQueryGuide.h"
#include "query/UntQueryM.h"
#include "base/UntChangePW.h"
#include "base/UntLogin.h"
#include "base/UntDuty.h"
#include "base/UntInitial.h"
#include "base/UntSet.h"
#include "base/UntYear.h"
#include "templates/UntNewReport.h"
#include "templates/UntReportTemplate.h"

#include <QHash>

namespace {

// A static inside the function is built on first use, so a registration made while other globals
// are still being initialised finds a live table. No lock guards it.
QHash<QString, FormFactory> &registry()
{
    static QHash<QString, FormFactory> r;
    return r;
}

UnitPickerFactory &pickerFactory()
{
    static UnitPickerFactory f;
    return f;
}

} // namespace

void RegisterFunctionForm(const QString &className, FormFactory factory)
{
    // A second registration under the same name replaces the first, which is why registering the
    // known forms again leaves no duplicates.
    registry().insert(className, std::move(factory));
}

void UnregisterFunctionForm(const QString &className) { registry().remove(className); }

// An unknown name gives an empty function. Callers have to test it first, since calling an empty
// std::function throws.
FormFactory FunctionFormFactory(const QString &className) { return registry().value(className); }

// A name registered with an empty factory counts as absent, the same as one never registered.
bool HasFunctionForm(const QString &className) { return bool(registry().value(className)); }

void SetUnitPickerFactory(UnitPickerFactory factory) { pickerFactory() = std::move(factory); }

UnitPickerFactory GetUnitPickerFactory() { return pickerFactory(); }

void RegisterKnownFunctionForms()
{
    RegisterFunctionForm(QStringLiteral("TfrmReportTemplate"),
                         [](QWidget *owner) { return new TfrmReportTemplate(owner); });
    RegisterFunctionForm(QStringLiteral("TFrmAbout"), [](QWidget *owner) { return new TFrmAbout(owner); });
    RegisterFunctionForm(QStringLiteral("TfrmPayItem"), [](QWidget *owner) { return new TfrmPayItem(owner); });
    RegisterFunctionForm(QStringLiteral("TFrmLogin"), [](QWidget *owner) { return new TFrmLogin(owner); });
    RegisterFunctionForm(QStringLiteral("TFrmChangePW"), [](QWidget *owner) { return new TFrmChangePW(owner); });
    RegisterFunctionForm(QStringLiteral("TfrmYear"), [](QWidget *owner) { return new TfrmYear(owner); });
    RegisterFunctionForm(QStringLiteral("TfrmUnit"), [](QWidget *owner) { return new TfrmUnit(owner); });
    RegisterFunctionForm(QStringLiteral("TfrmSet"), [](QWidget *owner) { return new TfrmSet(owner); });
    RegisterFunctionForm(QStringLiteral("TfrmDuty"), [](QWidget *owner) { return new TfrmDuty(owner); });
    RegisterFunctionForm(QStringLiteral("TFrmInitial"), [](QWidget *owner) { return new TFrmInitial(owner); });
    // The picker has its own slot because callers work with it as a TUnitPicker and reach its
    // window through Dialog(), while the table's factories hand back a QWidget.
    SetUnitPickerFactory([](QWidget *owner) -> TUnitPicker * { return new TFrmSelUnit(owner); });
    // Data entry and the sum view both open this class, so removing the entry disables two menu
    // commands.
    RegisterFunctionForm(QStringLiteral("TfrmBuildReport"), [](QWidget *owner) { return new TfrmBuildReport(owner); });
    RegisterFunctionForm(QStringLiteral("TfrmPackStyle"), [](QWidget *owner) { return new TfrmPackStyle(owner); });
    RegisterFunctionForm(QStringLiteral("TfrmPackData_two"),
                         [](QWidget *owner) { return new TfrmPackData_two(owner); });
    RegisterFunctionForm(QStringLiteral("TFrmQueryM"), [](QWidget *owner) { return new TFrmQueryM(owner); });
    RegisterFunctionForm(QStringLiteral("TFrmAnalyseM"), [](QWidget *owner) { return new TFrmAnalyseM(owner); });
    RegisterFunctionForm(QStringLiteral("TfrmRecieveStyle"),
                         [](QWidget *owner) { return new TfrmRecieveStyle(owner); });
    RegisterFunctionForm(QStringLiteral("TfrmRecieveData_two"),
                         [](QWidget *owner) { return new TfrmRecieveData_two(owner); });
    RegisterFunctionForm(QStringLiteral("TfrmPackDatabase"),
                         [](QWidget *owner) { return new TfrmPackDatabase(owner); });
    RegisterFunctionForm(QStringLiteral("TfrmRecoverDatabase"),
                         [](QWidget *owner) { return new TfrmRecoverDatabase(owner); });
    RegisterFunctionForm(QStringLiteral("TfrmFTP"), [](QWidget *owner) { return new TfrmFTP(owner); });
    RegisterFunctionForm(QStringLiteral("TfrmSmtp"), [](QWidget *owner) { return new TfrmSmtp(owner); });
    InstallLoginTemplateReceipt();
    InstallReportPropertyDialogs();
    InstallImportSettingDialog();
    InstallQueryGuide();
    InstallAnalyseGuide();
}
