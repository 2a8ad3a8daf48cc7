# SPDX-License-Identifier: GPL-3.0-or-later
# Where the user-visible texts live, relative to the source folder: every front
# end and library, and the window's form. The bench is a developer's tool and
# speaks German only. lupdate collects from here, and a test looks here for
# German texts that are not marked for it.
set(korvane_catalogue_folders app cli ftdi i18n image isp parts serial sim terminal resources/mainwindow.ui)
