#pragma once
// The form of the older loader-settings dialog (Ui_Sarvell), generated from Sarvell.ui.

#include "ui_Sarvell.h"
