#pragma once
// The toolbox form (Ui_Jintor, generated from Jintor.ui): tool size, shape and angle, hole and region
// filters, the five painting tools with their thresholds, and the notes editor.
#include "ui_Jintor.h"
