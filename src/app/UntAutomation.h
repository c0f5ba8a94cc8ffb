#pragma once
// A diagnostic for end-to-end runs: with VARNOLT_AUTOMATION naming a file, the titles of the visible
// top-level windows are written there, one a line, whenever they change.
void StartAutomation();
