#pragma once
#include "mossbank.h"

#include <QWidget>

namespace mossbank {

// The common base of the library's windows; it adds nothing of its own.
class MOSSBANK_API TBaseForm : public QWidget
{
    Q_OBJECT
public:
    explicit TBaseForm(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::Window)
        : QWidget(parent, flags)
    {
        setWindowTitle(QStringLiteral("BaseForm"));
        resize(188, 92);
    }
};

} // namespace mossbank
