#include "config/config_dialog.h"

namespace norvel {

void ConfigDialog(Machine&, ConfigState&) {}

}  // namespace norvel
