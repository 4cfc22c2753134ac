// The framework classes in one include, as the system's code uses them: the
// application object, windows and message maps, dialogs, data exchange, controls,
// menus and property sheets. Drawing classes (CDC, CBitmap, ...) are the drawing
// layer's (platform/gdi/afx_gdi.h).
#pragma once

#include "platform/base/cstring.h"
#include "platform/resource/resource.h"
#include "platform/window/afx_controls.h"
#include "platform/window/afx_types.h"
#include "platform/window/cdialog.h"
#include "platform/window/cmd_target.h"
#include "platform/window/command_bar.h"
#include "platform/window/cmenu.h"
#include "platform/window/cwnd.h"
#include "platform/window/data_exchange.h"
#include "platform/window/menu.h"
#include "platform/window/message_box.h"
#include "platform/window/property_sheet.h"
#include "platform/window/win_app.h"
#include "platform/window/window_api.h"
