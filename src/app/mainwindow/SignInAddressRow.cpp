#include "app/mainwindow/SignInAddressRow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace vesk {

SignInAddressRow::SignInAddressRow(const QUrl& address, QWidget* parent) : QWidget(parent), m_address(address)
{
    setObjectName(QStringLiteral("signInAddress"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString text = address.toString(QUrl::FullyEncoded);
    m_field = new QLineEdit(text, this);
    m_field->setReadOnly(true);
    m_field->setCursorPosition(0);
    layout->addWidget(m_field, 1);
    m_copy = new QPushButton(QStringLiteral("Copy"), this);
    connect(m_copy, &QPushButton::clicked, this, [text] { QGuiApplication::clipboard()->setText(text); });
    layout->addWidget(m_copy);
}

}  // namespace vesk
