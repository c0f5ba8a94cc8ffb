#include "entry/UntEntrySheet.h"

int EntryConnIndex = 1;
