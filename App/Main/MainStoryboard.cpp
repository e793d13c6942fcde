#include "App/Main/MainStoryboard.h"

#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

void RegisterMainStoryboard()
{
    RegisterStoryboard("Main", [] {
        auto controller = std::make_shared<UIViewController>();
        auto view = std::make_shared<UIView>(GetMainScreen().bounds);
        view->SetAutoresizingMask(kUIViewAutoresizingFlexibleWidth | kUIViewAutoresizingFlexibleHeight);
        controller->SetView(view);
        return controller;
    });
}
