#include "installer/core/StatusTexts.h"

namespace installer {

const char kStatusStarting[] = "正在安装...";
// The doubled percent sign prints a single one: 45 ends the text in 45%.
const char kStatusPercentFormat[] = "正在安装：%d%%";
const char kStatusConfiguring[] = "安装完成,正在为您配置游戏...";
const char kStatusRestarted[] = "网络数据异常，正在重新下载...";
const char kStatusNoNetwork[] = "网络异常，请检查网您的网络连接...";
const char kStatusLaunching[] = "正在为您启动游戏..";
const char kStatusPathTooLong[] = "安装路径过长，无法启动游戏，请换较短的路径";

const char kStatusServerAnsweredFormat[] = "服务器返回错误%d，正在重试...";
const char kStatusReplyRefused[] = "服务器的回应无法使用，正在重试...";
const char kStatusNotAvailable[] = "服务器暂无安装文件，稍后自动重试或联系客服";
const char kStatusDiskWaiting[] = "磁盘已满或临时文件夹不可写，正在重试...";
const char kStatusLengthUnusable[] = "服务器未给出可用的文件大小，正在重试...";
const char kStatusOldProtocol[] = "服务器的回应版本不受支持，正在重试...";
const char kStatusProxyUnreachable[] = "无法连接代理服务器，正在重试...";
const char kStatusProxyAuth[] = "代理服务器要求身份验证，请检查代理设置...";
const char kStatusFileChanged[] = "安装文件在启动前被修改，正在重新下载...";
const char kStatusIntercepted[] = "网络被拦截（可能需先登录网络），正在重试...";

const char kFailedNotStarted[] = "无法启动安装程序，请重试或手动下载";
const char kFailedComponentFormat[] = "运行组件安装失败(错误%s)，请手动下载";
const char kFailedPackageFormat[] = "游戏大厅安装失败(错误%s)，请手动下载";
const char kFailedPackageMismatch[] = "服务器上的安装包与本程序不符，请手动下载";
const char kFailedDisk[] = "磁盘已满或临时文件夹不可写，请清理后重试";
const char kFailedUntrusted[] = "无法验证安全连接，请检查网络后重试或联系客服";
const char kFailedCertificateDates[] = "电脑的日期或时间可能不正确，请校正后重试";
const char kFailedRedirectLoop[] = "服务器的跳转过多，请稍后重试或联系客服";
const char kFailedClientMissing[] = "安装目录中未找到游戏，请重试或手动下载";
const char kFailedFileChanged[] = "安装文件在本电脑上被修改，请重试或手动下载";
const char kFailedOther[] = "安装失败，请重试或手动下载";

}  // namespace installer
