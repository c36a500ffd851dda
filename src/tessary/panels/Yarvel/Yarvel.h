#pragma once
// The modify-label form of the Yarvel module (6 px margins around its content). The modify-label
// dialog builds its own copy of this form (see Tambrel); nothing else builds this one.
#include "ui_Yarvel.h"
