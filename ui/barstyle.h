#pragma once

#include <QProxyStyle>

namespace lexoria {

/// The desktop's style, with the bars' extension buttons drawn by the
/// program (icons.h). The style's own pictures of them are image files,
/// and the first image file read makes Qt load and ask every image-format
/// plugin there is: a menu bar paid for that at every start.
class BarStyle : public QProxyStyle
{
    Q_OBJECT

public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap which, const QStyleOption *option = nullptr,
        const QWidget *widget = nullptr) const override;
};

} // namespace lexoria
