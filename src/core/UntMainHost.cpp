/*
 * Holds one unowned pointer to the installed main window and sends status text and tool-bar
 * visibility through it, so the pointer must be cleared before that window is destroyed.
 */
#include "core/UntMainHost.h"

#include "core/UntPublic.h"

namespace {
TMainHost *g_host = nullptr;
}

TMainHost *MainHost() { return g_host; }

void SetMainHost(TMainHost *host) { g_host = host; }

void SetMainStatusText(int panel, const QString &text)
{
    if (g_host)
        g_host->SetStatusText(panel, text);
}

void SetCurrentFunctionText(const QString &caption)
{
    SetMainStatusText(3, QStringLiteral("当前功能:") + caption);
}

void RestoreMainToolBars()
{
    if (g_host)
        g_host->SetToolBarsVisible(ListMenuStyle == 0);
}
