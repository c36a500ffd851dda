// The label panel and toolbox steps of the staged set-up: each builds its form in a fresh container,
// adjusts the few properties the form leaves otherwise, fills the lists, and only then connects the
// controls to the window's handlers, so that building the window runs no handler.
#include "window/BrevantPanels.h"

#include "window/Brevant.h"

#include <QLabel>
#include "panels/Jintor.h"
#include "panels/Quillet.h"
#include "views/UnifiedSpinboxStyle.h"
#include "core/Logging.h"
#include "core/SlotGuard.h"
#include "graphics/dock/Dock.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QSizePolicy>

#include <initializer_list>

namespace tessary {

namespace {

// Every handler call from a panel control is a user action, traced here at debug level.
TESSARY_LOGGER(lcPanels, "Brevant.panels")

// Runs `body`, the window handler `handler` called with `arguments`, at a slot boundary.
template <class Body>
void runHandler(const char* handler, std::initializer_list<QVariant> arguments, Body&& body)
{
    if (lcPanels().isDebugEnabled()) {
        QStringList texts;
        for (const QVariant& argument : arguments) texts.append(argument.toString());
        core::logDebug(lcPanels(), "%s(%s)", handler, texts.join(QStringLiteral(", ")));
    }
    core::guarded(handler, std::forward<Body>(body));
}

}  // namespace

void BrevantClass::setupLabelPanel()
{
    widget_label_panel = new QWidget(this);
    label_panel_form = std::make_shared<Ui_FormLabelPanel>();
    label_panel_form->setupUi(widget_label_panel);
    Ui_FormLabelPanel& form = *label_panel_form;

    form.treeWidget_labels->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    form.treeWidget_labels->setMinimumHeight(320);
    form.treeWidget_maps->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    form.treeWidget_maps->setMinimumHeight(220);
    // The image's label-file note stays on show with the image (kept copies, other saved files, files
    // passed over): a status text would be replaced by the next message.
    label_file_note_view = new QLabel(widget_label_panel);
    label_file_note_view->setObjectName(QStringLiteral("label_file_note_view"));
    label_file_note_view->setWordWrap(true);
    label_file_note_view->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label_file_note_view->hide();
    form.verticalLayout_2->insertWidget(form.verticalLayout_2->indexOf(form.treeWidget_maps) + 1, label_file_note_view);
    form.spinBox_total->setReadOnly(true);
    form.spinBox_total->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // The field shows the folder in use; the folder button chooses it. Typed text would be ignored.
    form.lineEdit_savefolder->setReadOnly(true);
    form.lineEdit_savefolder->setText(series_->saveFolder().value_or(QString()));

    connect(form.pushButton_load, &QPushButton::clicked, this,
            [this] { runHandler("onLoadImage", {}, [this] { onLoadImage(); }); });
    connect(form.pushButton_load_setting, &QPushButton::clicked, this,
            [this] { runHandler("onLoadSetting", {}, [this] { onLoadSetting(); }); });
    connect(form.comboBox_current_fn, &QComboBox::currentIndexChanged, this,
            [this](int idx) { runHandler("oncomboBox_changed", {idx}, [this, idx] { oncomboBox_changed(idx); }); });
    // The navigation shows the model's series: 0..0 until images are loaded.
    syncNavigationWidgets();
    // A typed index moves once it is complete (Enter or leaving the box): typing "12" must not first
    // leave the image for image 1, with its save or question.
    form.spinBox_current_idx->setKeyboardTracking(false);
    connect(form.spinBox_current_idx, &QSpinBox::valueChanged, this,
            [this](int idx) { runHandler("onSpinbox_changed", {idx}, [this, idx] { onSpinbox_changed(idx); }); });
    connect(form.pushButton_prev, &QPushButton::clicked, this,
            [this] { runHandler("onPrevImage", {}, [this] { onPrevImage(); }); });
    connect(form.pushButton_next, &QPushButton::clicked, this,
            [this] { runHandler("onNextImage", {}, [this] { onNextImage(); }); });
    connect(form.pushButton_savefolder, &QPushButton::clicked, this,
            [this] { runHandler("onSelectSaveFolder", {}, [this] { onSelectSaveFolder(); }); });
    // "Save as...": the current image's maps, now, in the form the radio buttons choose.
    connect(form.pushButton, &QPushButton::clicked, this,
            [this] { runHandler("onSaveLabelMapsNow", {}, [this] { onSaveLabelMapsNow(); }); });
    connect(form.pushButton_add_map, &QPushButton::clicked, this,
            [this] { runHandler("onAddLabelMap", {}, [this] { onAddLabelMap(); }); });
    connect(form.pushButton_load_map, &QPushButton::clicked, this,
            [this] { runHandler("onLoadLabelMap", {}, [this] { onLoadLabelMap(); }); });

    // Labels are added through the window's own action; the button stays wired but hidden.
    form.pushButton_add_label->hide();
    connect(form.pushButton_add_label, &QPushButton::clicked, this,
            [this] { runHandler("onAddLabel", {}, [this] { onAddLabel(); }); });

    form.treeWidget_labels->setListData(label_list);
    form.treeWidget_labels->setSelectedItem(0);
    connect(form.treeWidget_labels, &Opheld::SigDataChanged, this, [this](int idx, const core::LabelList& data) {
        runHandler("onLabelListChanged", {idx}, [this, idx, &data] { onLabelListChanged(idx, data); });
    });
    connect(form.treeWidget_labels, &Opheld::SigSelectionChanged, this, [this](int data_idx) {
        runHandler("onLabelSelectionChanged", {data_idx}, [this, data_idx] { onLabelSelectionChanged(data_idx); });
    });

    form.treeWidget_maps->setListData(label_map_list);
    connect(form.treeWidget_maps, &Prandel::SigItemDeleted, this,
            [this](const QList<MapRowEntry>& result, const QString& itemName) {
                QStringList remaining;
                for (const MapRowEntry& entry : result) remaining.append(entry.data);
                const QString shown = QStringLiteral("[%1]").arg(remaining.join(QStringLiteral(", ")));
                runHandler("onMapItemDeleted", {shown, itemName},
                           [this, &remaining, &itemName] { onMapItemDeleted(remaining, itemName); });
            });
    connect(form.treeWidget_maps, &Prandel::SigSelectionChanged, this, [this](const QString& selected_name) {
        runHandler("onMapSelectionChanged", {selected_name},
                   [this, &selected_name] { onMapSelectionChanged(selected_name); });
    });

    apply_unified_spinbox_style(widget_label_panel);
    dock_left->addWidget(widget_label_panel);

    if constexpr (__VERSION_TORVE__) {
        form.radioButton_tiff->setChecked(false);
        form.radioButton_vrk->setChecked(true);
        form.radioButton_vrk->setText(QStringLiteral(".json"));
    }
}

void BrevantClass::setupToolbox()
{
    widget_toolbox = new QWidget(this);
    toolbox_form = std::make_shared<Ui_Jintor>();
    toolbox_form->setupUi(widget_toolbox);
    Ui_Jintor& form = *toolbox_form;

    form.label_dist->hide();
    form.spinBox_dist_filt->hide();

    if constexpr (__VERSION_TORVE__) {
        // The notes category box takes the place of the "Notes" label, under the same object name
        // (found through notesCategoryBox).
        form.label_notes->hide();
        auto* category = new QComboBox(form.groupBox_7);
        category->addItem(QString());
        category->addItem(QString());
        category->addItem(QString());
        category->setObjectName(QStringLiteral("label_notes"));
        form.verticalLayout_7->insertWidget(0, category);
        category->setItemText(0, QCoreApplication::translate("Jintor", "Good", nullptr));
        category->setItemText(1, QCoreApplication::translate("Jintor", "Adequate", nullptr));
        category->setItemText(2, QCoreApplication::translate("Jintor", "Poor", nullptr));
        category->setCurrentIndex(0);
        connect(category, &QComboBox::currentTextChanged, this,
                [this] { runHandler("onLabelNotesChanged", {}, [this] { onLabelNotesChanged(); }); });

        form.label_dist->show();
        form.spinBox_dist_filt->show();
        connect(form.spinBox_dist_filt, &QSpinBox::valueChanged, this, [this](int value) {
            runHandler("onToolDistanceFilterChanged", {value}, [this, value] { onToolDistanceFilterChanged(value); });
        });
        connect(form.spinBox_dist_filt, &QSpinBox::editingFinished, this,
                [this] { runHandler("onToolDistanceFilterApply", {}, [this] { onToolDistanceFilterApply(); }); });
    }
    // Notes typed in the editor are stored in both builds; without this connection the standard
    // build would drop them.
    connect(form.plainTextEdit_notes, &QPlainTextEdit::textChanged, this,
            [this] { runHandler("onLabelNotesChanged", {}, [this] { onLabelNotesChanged(); }); });

    form.spinBox_size->setRange(1, 500);
    connect(form.spinBox_size, &QSpinBox::valueChanged, this,
            [this](int value) { runHandler("onToolSizeChanged", {value}, [this, value] { onToolSizeChanged(value); }); });
    connect(form.comboBox_shape, &QComboBox::currentTextChanged, this, [this](const QString& shape) {
        runHandler("onToolShapeChanged", {shape}, [this, &shape] { onToolShapeChanged(shape); });
    });
    connect(form.spinBox_angle, &QSpinBox::valueChanged, this,
            [this](int angle) { runHandler("onToolAngleChanged", {angle}, [this, angle] { onToolAngleChanged(angle); }); });
    connect(form.spinBox_hole, &QSpinBox::valueChanged, this, [this](int hole_size) {
        runHandler("onToolHoleChanged", {hole_size}, [this, hole_size] { onToolHoleChanged(hole_size); });
    });
    connect(form.spinBox_filt, &QSpinBox::valueChanged, this, [this](int filter_size) {
        runHandler("onToolFilterChanged", {filter_size}, [this, filter_size] { onToolFilterChanged(filter_size); });
    });
    connect(form.spinBox_thres_low, &QSpinBox::valueChanged, this, [this](int value) {
        runHandler("onThresholdLowChanged", {value}, [this, value] { onThresholdLowChanged(value); });
    });
    connect(form.spinBox_thres_up, &QSpinBox::valueChanged, this, [this](int value) {
        runHandler("onThresholdUpChanged", {value}, [this, value] { onThresholdUpChanged(value); });
    });

    // Each click, checking or unchecking, reports the tool; toolChanged reads the checked states.
    const std::pair<QToolButton*, QString> tools[] = {
        {form.toolButton_brush, QStringLiteral("brush")},
        {form.toolButton_change_label, QStringLiteral("changeLabel")},
        {form.toolButton_thres_low, QStringLiteral("thresholdLow")},
        {form.toolButton_thres_up, QStringLiteral("thresholdUp")},
        {form.toolButton_thres_range, QStringLiteral("thresholdRange")},
    };
    for (const auto& [button, tool] : tools) {
        button->setIcon(getIcon(tool));
        connect(button, &QToolButton::clicked, this,
                [this, tool = tool] { runHandler("toolChanged", {tool}, [this, &tool] { toolChanged(tool); }); });
    }

    connect(form.spinBox_rg_low, &QSpinBox::valueChanged, this, [this](int value) {
        runHandler("onThresholdChanged", {QStringLiteral("low"), value},
                   [this, value] { onThresholdChanged(QStringLiteral("low"), value); });
    });
    connect(form.spinBox_rg_up, &QSpinBox::valueChanged, this, [this](int value) {
        runHandler("onThresholdChanged", {QStringLiteral("up"), value},
                   [this, value] { onThresholdChanged(QStringLiteral("up"), value); });
    });

    apply_unified_spinbox_style(widget_toolbox);
    dock_top->addWidget(widget_toolbox);
}

QComboBox* notesCategoryBox(const BrevantClass& window)
{
    if (!window.widget_toolbox) return nullptr;
    return window.widget_toolbox->findChild<QComboBox*>(QStringLiteral("label_notes"));
}

}  // namespace tessary
