#pragma once
// The label-panel form (Ui_FormLabelPanel, generated from Quillet.ui): loading, navigation and saving
// controls, the label-map list (Prandel) and the label list (Opheld).
#include "ui_Quillet.h"
