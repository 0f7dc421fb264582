#pragma once

#include <QComboBox>

namespace vesk {

// A choice on a scrolling page (the screen-recording page, the settings). Turning the wheel over it scrolls the
// page, as over the rest of the page: the wheel changes the choice only once the user has given the picker the
// keyboard focus (by clicking it or with Tab), so a page scrolled past its pickers neither stops nor changes a
// setting on the way.
class PagePicker : public QComboBox {
public:
    explicit PagePicker(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

}  // namespace vesk
