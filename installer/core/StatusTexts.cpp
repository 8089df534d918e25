#include "installer/core/StatusTexts.h"

namespace installer {

const char kStatusStarting[] = "正在安装...";
const char kStatusPercentFormat[] = "正在安装：%d%%";
const char kStatusConfiguring[] = "安装完成,正在为您配置游戏...";
const char kStatusRestarted[] = "网络数据异常，正在重新下载...";
const char kStatusNoNetwork[] = "网络异常，请检查网您的网络连接...";
const char kStatusLaunching[] = "正在为您启动游戏..";
const char kStatusPathTooLong[] = "安装路径过长，无法启动游戏，请更换较短的安装路径";

}  // namespace installer
