#pragma once
// The forms the main window opens, by class name. A function's menu item and tool button are
// enabled once its form is registered; the libraries that build the forms are listed in
// RegisterKnownFunctionForms, the one place that knows them all.
#include <QString>
#include <functional>

class QWidget;
class TUnitPicker;

// Creates the form with the main window as owner; may throw, which leaves no hosted form.
using FormFactory = std::function<QWidget *(QWidget *owner)>;
using UnitPickerFactory = std::function<TUnitPicker *(QWidget *owner)>;

void RegisterFunctionForm(const QString &className, FormFactory factory);
void UnregisterFunctionForm(const QString &className);
FormFactory FunctionFormFactory(const QString &className);
bool HasFunctionForm(const QString &className);

// The unit picker TFrmSelUnit.
void SetUnitPickerFactory(UnitPickerFactory factory);
UnitPickerFactory GetUnitPickerFactory();

// Registers every form that exists in the program, this library's own included. Idempotent.
void RegisterKnownFunctionForms();
