#pragma once
// The add-label form (Ui_Wendrix, generated from Wendrix.ui) that Zorbel builds.
#include "ui_Wendrix.h"
