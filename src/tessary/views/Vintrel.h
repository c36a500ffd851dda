#pragma once
// The labeler view's generated form (Vintrel.ui): Ui_FormLabler with setupUi and retranslateUi.

#include "ui_Vintrel.h"
