#include "browser/PopupWindow.h"

#include <QVBoxLayout>
#include <QWebEngineView>

#include "browser/AppIcon.h"
#include "browser/LocalOnlyPage.h"
#include "browser/ViewContextMenu.h"

namespace browser {

CPopupWindow::CPopupWindow(QWebEngineProfile* profile, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_pPage(new CLocalOnlyPage(profile, this)),
      m_pView(new QWebEngineView(this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(AppIcon());
    m_pView->setPage(m_pPage);
    new CViewContextMenu(m_pView);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pView);
    resize(800, 600);
    connect(m_pPage, &QWebEnginePage::titleChanged, this, &QWidget::setWindowTitle);
    connect(m_pPage, &QWebEnginePage::windowCloseRequested, this, &QWidget::close);
    // window.open with a size asks for it; the frame is the window manager's.
    connect(m_pPage, &QWebEnginePage::geometryChangeRequested, this, [this](const QRect& geometry) {
        if (geometry.isValid()) resize(geometry.size());
    });
}

// The view must let go of the page before either is deleted as a child.
CPopupWindow::~CPopupWindow() {
    m_pView->setPage(nullptr);
    delete m_pPage;
}

}  // namespace browser
