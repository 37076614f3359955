// The window of preferences: the editor's own pages and the plug-in's, applied, cancelled, and in use.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "tests/desktop/editor_test.h"

namespace desktop_tests {
namespace {

class Preferences : public EditorTest {
protected:
    // Opens the window and answers it.
    void Open(std::function<void(QDialog&)> answer) {
        m_editor->Answer("preferences.window", std::move(answer));
        m_editor->Trigger("cmd.preferences");
        EXPECT_EQ(m_editor->TakeAnswered(), std::vector<std::string>{"preferences.window"});
    }
    static QListWidget* Pages(QDialog& window) { return window.findChild<QListWidget*>("preferences.pages"); }
    // The last page is the plug-in's.
    static void ShowPlugIn(QDialog& window) {
        Pages(window)->setCurrentRow(Pages(window)->count() - 1);
        QTest::qWait(5);
    }
    static void Choose(QDialog& window, const char* name, int index) {
        auto* const box = window.findChild<QComboBox*>(name);
        ASSERT_TRUE(box && box->isVisible()) << name;
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    std::string Stored(const std::string& name) {
        const std::string all = m_sphost.Run({"prefs"}).out;
        const auto at = all.find(name + "=");
        return at == std::string::npos ? all : all.substr(at, all.find('\n', at) - at);
    }
};

TEST_F(Preferences, OfThePlugInAreThoseThatSphostShows) {
    Start();
    Open([&](QDialog& window) {
        EXPECT_EQ(Pages(window)->item(Pages(window)->count() - 1)->text(), "SharePoint");
        ShowPlugIn(window);
        Choose(window, "cb.whenSaveConflict", 1);
        Press(window, "btn.ok");
    });
    EXPECT_EQ(Stored("on_save_conflict"), "on_save_conflict=32");
    Open([&](QDialog& window) {
        ShowPlugIn(window);
        EXPECT_EQ(window.findChild<QComboBox*>("cb.whenSaveConflict")->currentIndex(), 1);
        Choose(window, "cb.whenSaveConflict", 0);
        Press(window, "btn.cancel");
    });
    EXPECT_EQ(Stored("on_save_conflict"), "on_save_conflict=32") << "cancelled";
    Open([&](QDialog& window) {
        ShowPlugIn(window);
        Press(window, "btn.resetPreferences");
        Press(window, "btn.apply");
        Press(window, "btn.cancel");
    });
    EXPECT_EQ(Stored("on_save_conflict"), "on_save_conflict=1") << "applied before";
}

TEST_F(Preferences, OfTheEditorAreInUseAtOnceAndNextTime) {
    Start({.has_languages = true});
    Open([](QDialog& window) {
        window.findChild<QCheckBox*>("shows.places")->click();
        window.findChild<QCheckBox*>("is.dark")->click();
        window.findChild<QCheckBox*>("has.menus")->click();
        window.findChild<QSpinBox*>("autosave.seconds")->setValue(7);
        auto* const languages = window.findChild<QComboBox*>("language");
        languages->setCurrentIndex(languages->findData("de"));
        emit languages->activated(languages->currentIndex());
        Press(window, "btn.ok");
    });
    ASSERT_TRUE(
        m_editor->Comes([&] { return m_editor->Action("cmd.preferences")->text() == "E&instellungen…"; }));
    EXPECT_TRUE(m_editor->Comes([&] { return m_editor->Action("cmd.menus")->isChecked(); }));
    EXPECT_TRUE(m_editor->Action("cmd.dark")->isChecked());
    EXPECT_FALSE(m_editor->Action("cmd.placesPane")->isChecked());
    m_editor.reset();
    Start({.has_languages = true});
    Open([](QDialog& window) {
        EXPECT_TRUE(window.findChild<QCheckBox*>("is.dark")->isChecked());
        EXPECT_EQ(window.findChild<QSpinBox*>("autosave.seconds")->value(), 7);
        EXPECT_EQ(window.findChild<QComboBox*>("language")->currentData(), "de");
        Press(window, "btn.cancel");
    });
}

TEST_F(Preferences, EscapeClosesThemFromAPlugInsPage) {
    qputenv("https_proxy", "http://prox:secret@proxy.test:3128");
    Start();
    Open([&](QDialog& window) {
        EXPECT_EQ(window.findChild<QLabel*>("https_proxy")->text(), "http://proxy.test:3128");
        ShowPlugIn(window);
        auto* const box = window.findChild<QComboBox*>("cb.afterSave");
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Escape);
        EXPECT_FALSE(window.isVisible());
    });
    qunsetenv("https_proxy");
}

}  // namespace
}  // namespace desktop_tests
