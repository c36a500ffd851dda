#pragma once
// The load-images form (Ui_DialogLoadImg), generated from Hollent.ui.

#include "ui_Hollent.h"
