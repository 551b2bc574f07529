/*
 * Shows a caught exception in an error box; AppError is tested first because its what() is UTF-8,
 * not local 8-bit text.
 */
#include "platform/Guard.h"

namespace guard {

void report(const std::exception &error)
{
    if (auto *app = dynamic_cast<const AppError *>(&error))
        Prompts::instance().error(app->text());
    else
        Prompts::instance().error(QString::fromLocal8Bit(error.what()));
}

void reportUnknown()
{
    Prompts::instance().error(QStringLiteral("未知错误"));
}

} // namespace guard
