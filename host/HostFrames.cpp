// Frames: the worlds a host hands a module and the commands it renders them with.

#include "host/Host.h"

namespace host {

Host::Road Host::road() const { return isPremiere() ? Road::Classic : Road::Classic; }
int Host::renderBits(int bits) const { return bits; }
PF_Err Host::renderFrame(Frame&) { return PF_Err_BAD_CALLBACK_PARAM; }
PF_Err Host::frameSetup(Frame&) { return PF_Err_BAD_CALLBACK_PARAM; }
PF_Err Host::render(Frame&) { return PF_Err_BAD_CALLBACK_PARAM; }
PF_Err Host::frameSetdown(Frame&) { return PF_Err_BAD_CALLBACK_PARAM; }
PF_Err Host::smartPreRender(Frame&) { return PF_Err_BAD_CALLBACK_PARAM; }
PF_Err Host::smartRender(Frame&) { return PF_Err_BAD_CALLBACK_PARAM; }
PF_Err Host::userChangedParam(PF_ParamIndex) { return PF_Err_BAD_CALLBACK_PARAM; }
std::string Host::describeParamChanges() const { return {}; }
void Host::setSuiteMissing(const std::string&, A_long, bool) {}
void Host::setCallError(const std::string& name, PF_Err err) { m_CallErrors[name] = err; }
PF_Err Host::callError(const char* name) const {
  auto it = m_CallErrors.find(name);
  return it == m_CallErrors.end() ? PF_Err_NONE : it->second;
}
PF_Err Host::checkoutParam(PF_ParamIndex index, A_long time, A_long, A_u_long scale, PF_ParamDef* param) {
  if (!param || index < 0 || static_cast<std::size_t>(index) >= m_Params.size())
    return PF_Err_BAD_CALLBACK_PARAM;
  *param = m_Params.at(index, time, scale);
  return PF_Err_NONE;
}
PF_Err Host::checkinParam(PF_ParamDef*) { return PF_Err_NONE; }
PF_Err Host::updateParamUI(PF_ParamIndex, const PF_ParamDef*) { return PF_Err_NONE; }
PF_Err Host::checkoutLayer(PF_ParamIndex, A_long, const PF_RenderRequest*, A_long, A_long, A_u_long,
                           PF_CheckoutResult*) {
  return PF_Err_BAD_CALLBACK_PARAM;
}
PF_Err Host::checkoutLayerPixels(A_long, PF_EffectWorld**) { return PF_Err_BAD_CALLBACK_PARAM; }
PF_Err Host::checkinLayerPixels(A_long) { return PF_Err_BAD_CALLBACK_PARAM; }
PF_Err Host::checkoutOutput(PF_EffectWorld**) { return PF_Err_BAD_CALLBACK_PARAM; }
World* Host::layerWorld(Frame&, PF_ParamIndex, A_long, A_u_long) { return nullptr; }
Host::Composition Host::effectiveComposition() const { return m_Comp; }

} // namespace host
